#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The check of an installed manual, as its writers and a host program rely on it: the pages the
// viewer needs, the files and anchors the pages name, the page numbers both languages share, and
// what search and the reader see. Files are only read.

struct Finding {
    std::string Path;
    int Line = 1;
    int Column = 1;
    bool Error = true;
    std::string Text;
};

// A page number and anchor that a host program opens; Anchor 0 for none.
struct HostPage {
    int Page = 0;
    int Anchor = 0;
};

// "15,16#3,77"; nothing when the list is not of that form or a number is out of range.
std::optional<std::vector<HostPage>> ParseHostPages(std::string_view list);

struct ManualCheck {
    // Why folder is not a manual; empty when it is one. Nothing else is set then.
    std::string NotAManual;
    std::vector<Finding> Findings;
    int PagesRead = 0;
};

// folder: a program folder holding DataFR/Aide/ and DataEN/Help/, or one language folder. Each
// finding's path is folder joined with the file's name under it. hostPages are checked in every
// language checked.
ManualCheck CheckManual(const std::string& folder, const std::vector<HostPage>& hostPages = {});

// "PATH:LINE:COLUMN: error: TEXT", as compilers write it.
std::string FindingLine(const Finding& finding);
// "checked 38 pages: 2 errors, 1 warning".
std::string SummaryLine(const ManualCheck& check);

// Every page number of the manual in folder with its host anchors and its title, one language a
// line, tab-separated under a heading; nothing when folder is not a manual.
std::optional<std::string> PageTable(const std::string& folder, std::string& notAManual);
