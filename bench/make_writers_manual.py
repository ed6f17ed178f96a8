#!/usr/bin/env python3
"""Writes a manual as writers make them, to try `sorvhelpctl check` on: in both languages, each
page opening with a licence comment of about 1.2 KB before its declaration of the charset (the
older http-equiv form), side contents and a navigation bar on every page that are not marked
data-search="skip", blank cells of &nbsp;, a footer, entities, today's elements; and a few
mistakes planted on known pages, listed on standard output. Not a test: for the report of a run.

usage: make_writers_manual.py FOLDER [PAGES]   (page 50 links to FOLDER-elsewhere/)
"""

import os
import random
import sys

LICENCE = """<!--
  This page is part of the user's guide of the program. Copyright the writers of the guide.

  Permission is granted to copy, distribute and/or modify this document under the terms of the
  licence of the guide, version 1.3 or any later version; with no Invariant Sections, no
  Front-Cover Texts and no Back-Cover Texts. A copy of the licence is included in the section
  entitled "Licence". The program itself is covered by a licence of its own; see the file
  COPYING in its program folder.

  The pages of this guide are written by hand, by writers who keep them in a version control
  system of their choice; please send corrections to the writers rather than editing a copy
  that the installer will overwrite at the next update of the program. Thank you for reading
  this far: most readers never do. The rest of this comment only makes it as long as the ones
  that real guides carry above their pages, which is the point of this generated manual.
  Line after line of it, with nothing in it that a browser would take for markup.
-->
"""

WORDS = {
    "fr": "mesure note partition clef silence tempo voix portée armure accord barre temps "
          "reprise nuance liaison soupir croche noire blanche ronde dièse bémol".split(),
    "en": "measure note score clef rest tempo voice staff signature chord bar beat repeat "
          "dynamic slur quaver crotchet minim semibreve sharp flat".split(),
}
TEXTS = {
    "fr": ("Aide", "FR", "glossaire.htm", "Précédent", "Suivant", "Sommaire", "Chapitre"),
    "en": ("Help", "EN", "glossary.htm", "Previous", "Next", "Contents", "Chapter"),
}


def name(prefix, glossary, page):
    return glossary if page == 0 else "%s%03d.htm" % (prefix, page)


def main():
    folder = sys.argv[1]
    pages = int(sys.argv[2]) if len(sys.argv) > 2 else 230
    planted = []
    for lang in ("fr", "en"):
        under, prefix, glossary, previous, following, contents, chapter = TEXTS[lang]
        data = os.path.join(folder, "Data" + prefix, under)
        os.makedirs(data, exist_ok=True)
        with open(os.path.join(data, "figure.png"), "wb") as out:
            out.write(b"png")
        random.seed(7)
        numbers = [0, 500] + list(range(1, pages + 1))
        side = '<div class="toc">\n<ul>\n' + "".join(
            '<li><a href="%s">%s %d</a></li>\n' % (name(prefix, glossary, 10 * i), chapter, i)
            for i in range(1, 31)) + "</ul>\n</div>\n"
        for page in numbers:
            title = "Glossary" if page == 0 else "%d – %s %d" % (page, chapter, page)
            before = name(prefix, glossary, max(page - 1, 1))
            after = name(prefix, glossary, min(page + 1, pages))
            html = (LICENCE + '<!DOCTYPE html>\n<html lang="%s">\n<head>\n'
                    '<meta http-equiv="Content-Type" content="text/html; charset=utf-8">\n'
                    '<title>%s</title>\n<link rel="stylesheet" href="style.css">\n</head>\n<body>\n'
                    % (lang, title))
            html += ('<table class="nav"><tr><td><a href="%s">%s</a></td><td>&nbsp;&nbsp;</td>'
                     '<td><a href="%s">%s</a></td><td><a href="%s">%s</a></td></tr></table>\n'
                     % (before, previous, name(prefix, glossary, 3), contents, after, following))
            html += side
            html += "<section>\n<h1>%s</h1>\n" % title
            if page == 3:
                html += "".join('<a href="%s">%d</a>\n' % (name(prefix, glossary, n), n)
                                for n in numbers)
            for part in range(1, 25):
                text = " ".join(random.choice(WORDS[lang]) for _ in range(50))
                html += ('<h2 id="L%03d">%s %d</h2>\n<p>%s L&rsquo;&eacute;l&eacute;ment '
                         '<a href="%s#L001">%s</a>.</p>\n'
                         % (part, chapter, part, text,
                            name(prefix, glossary, random.randint(1, pages)), contents))
            html += ('<figure><img src="figure.png" alt="A figure"><figcaption>%s</figcaption>'
                     '</figure>\n</section>\n' % chapter)
            mistake = None
            if page == 17:
                html += "<p><b>Note: this bold is never closed.</p>\n"
                mistake = "<b> left open in its paragraph"
            elif page == 23:
                html += "<p><i><b>closed in the wrong order</i></b></p>\n"
                mistake = "<i><b></i></b>"
            elif page == 31:
                html += "<p>a&nbps;space</p>\n"
                mistake = "unknown entity &nbps;"
            elif page == 37:
                html += "<div>one</div></div>\n"
                mistake = "a second </div>"
            elif page == 44:
                html += ("<div>" * 200000 + '<a href="%s077.htm">77</a>' % prefix.lower()
                         + "</div>" * 200000 + "\n")
                mistake = "a link in another case under 200,000 nested elements"
            elif page == 60:
                html += '<p><img src="figure.png"></p>\n'
                mistake = "an image without alt"
            html += ('<p class="footer">&copy; 2026 The writers of the guide.</p>\n'
                     "</body>\n</html>\n")
            path = os.path.join(data, name(prefix, glossary, page))
            if page == 50:
                # Beside the program folder, not in it.
                elsewhere = os.path.abspath(folder.rstrip("/")) + "-elsewhere"
                os.makedirs(elsewhere, exist_ok=True)
                outside = os.path.join(elsewhere, "page-%s.htm" % lang)
                with open(outside, "w", encoding="utf-8") as out:
                    out.write(html)
                os.symlink(outside, path)
                mistake = "the page file is a link to a file outside the program folder"
            else:
                with open(path, "w", encoding="utf-8") as out:
                    out.write(html)
            if mistake:
                planted.append("%s: %s" % (path, mistake))
        with open(os.path.join(data, "style.css"), "w") as out:
            out.write("body { margin: 1em; }\n")
    print("\n".join(planted))


if __name__ == "__main__":
    main()
