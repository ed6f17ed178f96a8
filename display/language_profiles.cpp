/*
 * Holds the viewer's wording, file names and web addresses for French and English as two constant
 * tables, and picks one of them by language code. Page addresses are put together elsewhere from
 * these pieces: a site root plus a path, or a manual folder plus a file name. Both tables copy the
 * site roots defined first, and callers get a reference to a table, not a copy. A new field needs
 * a value in both tables, because a designated initializer that leaves one out still compiles and
 * gives an empty text or a null pointer.
 */
#include "display/language_profiles.h"

// The three roots must stay above the profiles. Objects in one source file are initialised in the
// order of their definitions, and the profiles copy these views while they are being initialised.
// Paths are appended with no separator added, so each non-empty path below starts with its own
// slash.
const std::string_view SiteRootFr = SORVHELP_SITE_ROOT_FR;
const std::string_view SiteRootEn = SORVHELP_SITE_ROOT_EN;
const std::string_view SecureSiteRoot = SORVHELP_SECURE_SITE_ROOT;

const LanguageProfile FrenchProfile = {
    .WindowCaption = "Aide Sorvanta",
    .BackCaption = "Pr\xE9"
                   "c\xE9"
                   "dent",
    .NextCaption = "Suivant",
    .ContentsCaption = "Table des mati\xE8res",
    .GlossaryCaption = "Glossaire",
    .ProbeFile = "DataFR/Aide/FR500.htm",
    .InstalledFolder = "DataFR/Aide/",
    .OnlineManual = {SiteRootFr, "/manuel34/"},
    .GlossaryFile = "glossaire.htm",
    .PageFilePrefix = "FR",
    .WebTargets = {{{SiteRootFr, ""},
                    {SiteRootFr, "/clients2.htm"},
                    {SecureSiteRoot, "/achetermajfr.php"},
                    {SiteRootFr, "/clients1.htm"},
                    {SiteRootFr, "/videos.htm"}}},
    .FindCaption = "Rechercher",
    .FindNextCaption = "R\xE9sultat suivant",
    .FindPreviousCaption = "R\xE9sultat pr\xE9"
                           "c\xE9"
                           "dent",
    .FindNotFound = "Aucun r\xE9sultat",
    .FindCountPattern = "%d sur %d",
    .FindCloseCaption = "Fermer",
    .MenuBack = "Pr\xE9"
                "c\xE9"
                "dent",
    .MenuNext = "Suivant",
    .MenuCopy = "Copier",
    .MenuCopyLink = "Copier l'adresse du lien",
    .MenuSelectAll = "Tout s\xE9lectionner",
    .MenuFind = "Rechercher dans la page",
    .MenuPrint = "Imprimer",
    .MenuZoomIn = "Agrandir",
    .MenuZoomOut = "R\xE9"
                   "duire",
    .MenuZoomReset = "Taille normale",
    .MissingPageTitle = "Page introuvable",
    .MissingPageText = "Cette page de l'aide n'est pas install\xE9"
                       "e :",
    .UnreachableTitle = "Site inaccessible",
    .UnreachableText = "Le site n'a pas pu \xEA"
                       "tre joint. V\xE9"
                       "rifiez la connexion \xE0 Internet, puis r\xE9"
                       "essayez. Adresse demand\xE9"
                       "e :",
    .RefusedTitle = "Page refus\xE9"
                    "e",
    .RefusedText = "Ce fichier n'est pas une page de l'aide install\xE9"
                   "e et ne peut pas \xEA"
                   "tre affich\xE9 :",
    .UnresponsiveTitle = "La page ne r\xE9"
                         "pond plus",
    .UnresponsiveText = "Cette page a cess\xE9 de r\xE9"
                        "pondre et a \xE9"
                        "t\xE9 arr\xEA"
                        "t\xE9"
                        "e :",
    .MemoryTitle = "M\xE9moire d\xE9pass\xE9"
                   "e",
    .MemoryText = "Cette page a utilis\xE9 trop de m\xE9moire et a \xE9"
                  "t\xE9 arr\xEA"
                  "t\xE9"
                  "e :",
    .BusyTitle = "La page occupait l'ordinateur",
    .BusyText = "Cette page occupait trop longtemps le processeur et a \xE9"
                "t\xE9 arr\xEA"
                "t\xE9"
                "e :",
    .ErrorContentsLink = "Table des mati\xE8res",
    .SearchCode = "fr",
    .SearchButtonCaption = "Toutes les pages",
    .SearchTitlePrefix = "Recherche : ",
    .SearchCountOne = "1 page contient \xAB %s \xBB.",
    .SearchCountMany = "%d pages contiennent \xAB %s \xBB.",
    .SearchNoMatch = "Aucune page ne contient \xAB %s \xBB.",
    .SearchCorrected = "R\xE9sultats pour \xAB %s \xBB",
    .SearchNoMatchAdvice = "Essayez avec moins de mots ou avec le d\xE9"
                           "but d\x92un mot, ou consultez ",
    .SearchIndexLink = "l\x92index",
    .SearchNoMatchAdviceEnd = ".",
    .SearchNotInstalled = "La recherche porte sur le manuel install\xE9, qui n\x92"
                          "est pas sur cet "
                          "ordinateur. Consultez ",
    .SearchOnlineIndexLink = "l\x92index en ligne",
    .SearchNotInstalledEnd = ".",
    .SearchStemming = "french",
    .DialogTitle = "Message de la page",
    .DialogOk = "OK",
    .DialogCancel = "Annuler",
};

// Mirrors the French table field by field, in the order the struct declares them, which C++
// requires of designated initializers. Patterns must keep the same placeholders in both languages:
// SearchCountMany has "%d" before "%s", while SearchCountOne has its number written out and takes
// only "%s". The bytes \x93 and \x94 are the curly quotes of Windows-1252; the character after
// each is not a hex digit, so these literals need no split.
const LanguageProfile EnglishProfile = {
    .WindowCaption = "Sorvanta Help",
    .BackCaption = "Back",
    .NextCaption = "Next",
    .ContentsCaption = "Table of Contents",
    .GlossaryCaption = "Glossary",
    .ProbeFile = "DataEN/Help/EN500.htm",
    .InstalledFolder = "DataEN/Help/",
    .OnlineManual = {SiteRootEn, "/manual34/"},
    .GlossaryFile = "glossary.htm",
    .PageFilePrefix = "EN",
    .WebTargets = {{{SiteRootEn, ""},
                    {SiteRootEn, "/clients2.htm"},
                    {SecureSiteRoot, "/achetermajen.php"},
                    {SiteRootEn, "/clients1.htm"},
                    {SiteRootEn, "/videos.htm"}}},
    .FindCaption = "Find",
    .FindNextCaption = "Next Match",
    .FindPreviousCaption = "Previous Match",
    .FindNotFound = "Not found",
    .FindCountPattern = "%d of %d",
    .FindCloseCaption = "Close",
    .MenuBack = "Back",
    .MenuNext = "Next",
    .MenuCopy = "Copy",
    .MenuCopyLink = "Copy Link Address",
    .MenuSelectAll = "Select All",
    .MenuFind = "Find in Page",
    .MenuPrint = "Print",
    .MenuZoomIn = "Zoom In",
    .MenuZoomOut = "Zoom Out",
    .MenuZoomReset = "Actual Size",
    .MissingPageTitle = "Page not found",
    .MissingPageText = "This page of the help is not installed:",
    .UnreachableTitle = "Site unreachable",
    .UnreachableText = "The site could not be reached. Check the connection to the Internet, "
                       "then try again. Address asked for:",
    .RefusedTitle = "Page refused",
    .RefusedText = "This file is not a page of the installed help and cannot be shown:",
    .UnresponsiveTitle = "Page not responding",
    .UnresponsiveText = "This page stopped responding and was ended:",
    .MemoryTitle = "Page used too much memory",
    .MemoryText = "This page used too much memory and was ended:",
    .BusyTitle = "Page kept the computer busy",
    .BusyText = "This page kept the computer busy for too long and was ended:",
    .ErrorContentsLink = "Table of Contents",
    .SearchCode = "en",
    .SearchButtonCaption = "All pages",
    .SearchTitlePrefix = "Search: ",
    .SearchCountOne = "1 page contains \x93%s\x94.",
    .SearchCountMany = "%d pages contain \x93%s\x94.",
    .SearchNoMatch = "No page contains \x93%s\x94.",
    .SearchCorrected = "Showing results for \x93%s\x94",
    .SearchNoMatchAdvice = "Try fewer words or the start of a word, or see the ",
    .SearchIndexLink = "Index",
    .SearchNoMatchAdviceEnd = ".",
    .SearchNotInstalled =
        "Search covers the installed manual, which is not on this computer. See the ",
    .SearchOnlineIndexLink = "online Index",
    .SearchNotInstalledEnd = ".",
    .SearchStemming = "english",
    .DialogTitle = "Message from the page",
    .DialogOk = "OK",
    .DialogCancel = "Cancel",
};

// Returns a reference to a table that lives as long as the program, so a caller may keep its
// address, as PageDisplay does. No code is rejected: 0, 2 or a negative value gives English.
const LanguageProfile& ProfileFor(std::int16_t language) {
    return language == 1 ? FrenchProfile : EnglishProfile;
}
