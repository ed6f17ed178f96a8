/*
 * Finds the texts that most pages repeat and joins those that stand side by side into larger
 * blocks. A first pass counts the pages of each distinct text, a second counts which repeated
 * texts follow each other, and a union-find over text ids merges the pairs that are neighbours
 * often enough. The merged sets then become the result, with their pages counted afresh. The
 * tables hold views into the caller's pages, which must stay unchanged during the call; the result
 * owns copies.
 */
#include "search/repeated_blocks.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace {

// Characters that are neither letters nor digits, beyond ASCII: Latin-1's signs and spaces, and
// the blocks of punctuation, arrows, shapes and symbols.
bool WordlessCharacter(std::uint32_t code) {
    if (code >= 0x80 && code <= 0xBF) {
        // Feminine and masculine ordinals, micro and the superscript and fraction digits are
        // letters and digits.
        return code != 0xAA && code != 0xB2 && code != 0xB3 && code != 0xB5 && code != 0xB9 &&
               code != 0xBA && code != 0xBC && code != 0xBD && code != 0xBE;
    }
    // The multiplication and division signs stand among Latin-1's letters, so they are named one
    // by one.
    return code == 0xD7 || code == 0xF7 || (code >= 0x2000 && code <= 0x206F) ||
           (code >= 0x20A0 && code <= 0x20CF) || (code >= 0x2190 && code <= 0x2BFF) ||
           (code >= 0x3000 && code <= 0x303F) || (code >= 0xFE00 && code <= 0xFE0F) ||
           code == 0xFEFF;
}

} // namespace

bool HoldsWord(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if ((byte >= '0' && byte <= '9') || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z')) {
                return true;
            }
            ++at;
            continue;
        }
        // The lead byte gives the length and, masked, the top bits of the code: C2 A0 gives 2
        // shifted by six, plus 20 hex, which is A0, a no-break space and so no word. A stray
        // continuation byte is taken alone.
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        std::uint32_t code = length == 1 ? byte : byte & (0x7F >> length);
        // The bound on the text's size keeps a sequence cut short at the end from being read past
        // it.
        for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
            code = code << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        }
        if (!WordlessCharacter(code)) {
            return true;
        }
        at += length;
    }
    return false;
}

std::vector<RepeatedBlock>
FindRepeatedBlocks(const std::vector<const std::vector<PageBlock>*>& pages) {
    struct Text {
        std::size_t Pages = 0;
        // No page yet; 0 would make the first page look already counted.
        std::size_t LastPage = SIZE_MAX;
        std::size_t FirstPage = 0;
        SourcePlace Place;
        std::size_t Id = 0;
    };
    std::unordered_map<std::string_view, Text> texts;
    std::vector<std::string_view> byId;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        for (const PageBlock& block : *pages[page]) {
            if (!HoldsWord(block.Text)) {
                continue;
            }
            auto [found, added] = texts.try_emplace(block.Text);
            Text& text = found->second;
            if (added) {
                text.FirstPage = page;
                text.Place = block.Place;
                text.Id = byId.size();
                byId.push_back(block.Text);
            }
            // A text that stands several times on one page counts that page once.
            if (text.LastPage != page) {
                text.LastPage = page;
                ++text.Pages;
            }
        }
    }
    const auto repeated = [&](const Text& text) {
        return RepeatedOnMostPages(text.Pages, pages.size());
    };
    // Texts next to each other, with nothing search reads between them, on each page.
    std::map<std::pair<std::size_t, std::size_t>, std::size_t> neighbours;
    for (const std::vector<PageBlock>* blocks : pages) {
        const Text* previous = nullptr;
        for (const PageBlock& block : *blocks) {
            // Passed over without resetting previous, so a separator between two menu items does
            // not part them, while a text that is not repeated does.
            if (!HoldsWord(block.Text)) {
                continue;
            }
            const Text& text = texts.at(block.Text);
            if (!repeated(text)) {
                previous = nullptr;
                continue;
            }
            if (previous != nullptr && previous != &text) {
                ++neighbours[{previous->Id, text.Id}];
            }
            previous = &text;
        }
    }
    std::vector<std::size_t> root(byId.size());
    std::iota(root.begin(), root.end(), 0);
    const auto find = [&](std::size_t id) {
        while (root[id] != id) {
            // Halves the path while climbing, which keeps later lookups short.
            id = root[id] = root[root[id]];
        }
        return id;
    };
    for (const auto& [pair, count] : neighbours) {
        const std::size_t fewer =
            std::min(texts.at(byId[pair.first]).Pages, texts.at(byId[pair.second]).Pages);
        // Measured against the rarer text, so that an item missing from many pages can still join:
        // with texts on 10 and 6 pages, 4 meetings join them (8 > 6) and 3 do not.
        if (count * 2 > fewer) {
            root[find(pair.first)] = find(pair.second);
        }
    }
    // Each block at its first text, in the order of first appearance.
    std::map<std::size_t, std::size_t> blockOfRoot;
    std::vector<RepeatedBlock> blocks;
    std::vector<std::size_t> blockOfId(byId.size(), SIZE_MAX);
    // Ids follow first appearance, so the first id met of a set gives the block's first page and
    // place.
    for (std::size_t id = 0; id < byId.size(); ++id) {
        const Text& text = texts.at(byId[id]);
        if (!repeated(text)) {
            continue;
        }
        auto [found, added] = blockOfRoot.try_emplace(find(id), blocks.size());
        if (added) {
            blocks.push_back({{}, text.FirstPage, text.Place, 0});
        }
        blocks[found->second].Texts.emplace_back(byId[id]);
        blockOfId[id] = found->second;
    }
    // The texts' own counts cannot be added up, since a page carrying two texts of a block must
    // count once.
    std::vector<std::size_t> lastPage(blocks.size(), SIZE_MAX);
    for (std::size_t page = 0; page < pages.size(); ++page) {
        for (const PageBlock& block : *pages[page]) {
            const auto found = texts.find(block.Text);
            // Wordless texts were never entered in the table, and those not repeated have no
            // block.
            if (found == texts.end() || blockOfId[found->second.Id] == SIZE_MAX) {
                continue;
            }
            const std::size_t index = blockOfId[found->second.Id];
            if (lastPage[index] != page) {
                lastPage[index] = page;
                ++blocks[index].Pages;
            }
        }
    }
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const RepeatedBlock& a, const RepeatedBlock& b) {
                         return std::tie(a.FirstPage, a.Place.Line, a.Place.Column) <
                                std::tie(b.FirstPage, b.Place.Line, b.Place.Column);
                     });
    return blocks;
}
