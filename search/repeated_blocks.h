#pragma once

#include "search/page_text.h"

#include <cstddef>
#include <string>
#include <vector>

// A block of text that most pages of a language repeat where search reads them (a navigation bar,
// side contents, a footer not marked data-search="skip"): it makes every page match its words.
// Blocks that stand next to each other on most of the pages carrying them are one block, such as
// the lines of side contents.
struct RepeatedBlock {
    // The texts it is made of: those of the first page carrying it in its order, then any others.
    std::vector<std::string> Texts;
    // The first page carrying it, as an index in the pages given, and where it starts there.
    std::size_t FirstPage = 0;
    SourcePlace Place;
    // How many pages carry it, in part or whole.
    std::size_t Pages = 0;
};

// A text is repeated as RepeatedOnMostPages tells, the rule by which the search leaves such texts
// out. Texts with no letter or digit (a cell of &nbsp;, a separator) count for nothing: search
// finds nothing in them.
// pages: each page's blocks (PageReading::Blocks), in the pages' order.
std::vector<RepeatedBlock>
FindRepeatedBlocks(const std::vector<const std::vector<PageBlock>*>& pages);

// Whether search finds a word in text: a letter or a digit of any script.
bool HoldsWord(std::string_view text);
