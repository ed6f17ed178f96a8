/*
 * Builds a halo behind a drawing by editing the SVG as text, line by line, without parsing XML.
 * The public function cuts the image into lines, asks for a widened white copy of each line after
 * the opening svg tag, and puts the copies together ahead of the first shape, since SVG paints
 * later elements over earlier ones. The helpers work on byte offsets within one line, so a shape
 * gets a halo only when its stroke attributes share that line.
 */
#include "shell/art_outline.h"

#include <charconv>
#include <optional>
#include <vector>

namespace {

struct Attribute {
    std::size_t ValueStart;
    std::size_t ValueEnd;
};

// The value's place of the attribute name="value" in an element's text.
std::optional<Attribute> FindAttribute(std::string_view element, std::string_view name) {
    // The leading space keeps "width" from matching inside "stroke-width", and the trailing ="
    // keeps "stroke" from doing so.
    const std::string key = " " + std::string(name) + "=\"";
    const std::size_t at = element.find(key);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t start = at + key.size();
    const std::size_t end = element.find('"', start);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return Attribute{start, end};
}

std::string WithValue(std::string element, std::string_view name, std::string_view value) {
    if (const auto found = FindAttribute(element, name)) {
        element.replace(found->ValueStart, found->ValueEnd - found->ValueStart, value);
    } else {
        // A missing attribute goes in before the closing "/>", or at the end of a text without
        // one.
        const std::size_t end = element.rfind("/>");
        element.insert(end == std::string::npos ? element.size() : end,
                       " " + std::string(name) + "=\"" + std::string(value) + "\"");
    }
    return element;
}

// The halo's copy of a stroked shape; nothing for any other line.
std::optional<std::string> HaloOf(std::string_view line) {
    const auto stroke = FindAttribute(line, "stroke");
    const auto width = FindAttribute(line, "stroke-width");
    if (!stroke || !width || line.substr(stroke->ValueStart, 4) == "none") {
        return std::nullopt;
    }
    double strokeWidth = 0;
    const std::string_view text =
        line.substr(width->ValueStart, width->ValueEnd - width->ValueStart);
    if (std::from_chars(text.data(), text.data() + text.size(), strokeWidth).ec != std::errc()) {
        return std::nullopt;
    }
    std::string halo = WithValue(std::string(line), "stroke", "#FFFFFF");
    // A width of 1.5 becomes 3.500000, so one unit shows on each side of the original stroke.
    halo = WithValue(halo, "stroke-width", std::to_string(strokeWidth + 2));
    halo = WithValue(halo, "fill", "none");
    return WithValue(halo, "stroke-linejoin", "round");
}

} // namespace

std::string WithLightHalo(std::string_view svg) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < svg.size();) {
        const std::size_t end = svg.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? svg.size() : end + 1;
        lines.push_back(svg.substr(start, next - start));
        start = next;
    }
    std::string halos;
    // Without an svg tag this stays past the last line, so no halo is made and the text comes back
    // unchanged.
    std::size_t shapesStart = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.find("<svg") != std::string_view::npos) {
            shapesStart = i + 1;
        } else if (i >= shapesStart) {
            if (auto halo = HaloOf(line)) {
                halos += *halo;
            }
        }
    }
    std::string result;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == shapesStart) {
            result += halos;
        }
        result += lines[i];
    }
    return result;
}
