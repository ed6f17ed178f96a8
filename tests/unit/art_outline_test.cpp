/*
 * Checks WithLightHalo by comparing whole SVG texts, so spacing, attribute order and number format
 * count as much as the shapes.
 */
#include "shell/art_outline.h"

#include <gtest/gtest.h>

namespace {

const std::string Header = "<?xml version=\"1.0\"?>\n<svg width=\"16\" height=\"16\">\n";

TEST(WithLightHalo, DrawsAWiderWhiteCopyOfEachStrokedShapeBeforeTheDrawing) {
    const std::string svg =
        Header + "  <rect x=\"1\" fill=\"#0000C0\" stroke=\"#000000\" stroke-width=\"1\"/>\n" +
        "  <circle r=\"1.2\" fill=\"#D00000\"/>\n" +
        "  <path d=\"M1,1\" fill=\"none\" stroke=\"#D00000\" stroke-width=\"2\" "
        "stroke-linejoin=\"miter\"/>\n" +
        "</svg>\n";
    // Both halo copies come before the first original shape, in drawing order. Each is 2 wider
    // than its source (1 becomes 3.000000, 2 becomes 4.000000), loses its fill and has a round
    // join, even where the source says miter. The circle has no stroke and so gets no copy.
    EXPECT_EQ(WithLightHalo(svg),
              Header +
                  "  <rect x=\"1\" fill=\"none\" stroke=\"#FFFFFF\" stroke-width=\"3.000000\" "
                  "stroke-linejoin=\"round\"/>\n" +
                  "  <path d=\"M1,1\" fill=\"none\" stroke=\"#FFFFFF\" stroke-width=\"4.000000\" "
                  "stroke-linejoin=\"round\"/>\n" +
                  "  <rect x=\"1\" fill=\"#0000C0\" stroke=\"#000000\" stroke-width=\"1\"/>\n" +
                  "  <circle r=\"1.2\" fill=\"#D00000\"/>\n" +
                  "  <path d=\"M1,1\" fill=\"none\" stroke=\"#D00000\" stroke-width=\"2\" "
                  "stroke-linejoin=\"miter\"/>\n" +
                  "</svg>\n");
}

TEST(WithLightHalo, LeavesAnImageWithoutStrokedShapesAsItIs) {
    struct Row {
        const char* Name;
        std::string Svg;
    };
    // Each row fails a different condition for a halo. Some end without a newline after the
    // closing tag, so the text must come back without one added.
    const Row rows[] = {
        {"fill only", Header + "  <circle r=\"1\" fill=\"#000000\"/>\n</svg>\n"},
        {"stroke none", Header + "  <path d=\"M1,1\" stroke=\"none\" stroke-width=\"1\"/>\n</svg>"},
        {"width not a number", Header + "  <path stroke=\"#000\" stroke-width=\"thin\"/>\n</svg>"},
        {"no svg element", "<rect stroke=\"#000\" stroke-width=\"1\"/>\n"},
        {"empty", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(WithLightHalo(row.Svg), row.Svg) << row.Name;
    }
}

} // namespace
