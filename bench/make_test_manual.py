#!/usr/bin/env python3
"""Writes the search's test manual into PROGRAM_DIR: both languages, from the text of
bench/test_manual_text.py, laid out as a real manual is. Pages 1 to 3 are contents, page 4 the
index, the glossary defines every term; pages 10 to 35 are the topics (long pages with sections),
pages from 40 on worked examples that mention the terms in passing. Every page carries the same
navigation menu and footer, not marked for the search, and links to its previous and next pages.

usage: make_test_manual.py PROGRAM_DIR [EXAMPLES]   (EXAMPLES a language, default 230)
"""
import html
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_manual_text import EXAMPLE_HEADINGS, FIXED, PASSING, PIECES, TOPICS  # noqa: E402

TOPIC_FIRST = 10
EXAMPLE_FIRST = 40
# The pages of the menu's items but the last, the glossary.
MENU_PAGES = [1, 32, 10, 13, 15, 22, 23, 29, 30, 31, 4]


def page_name(fixed, number):
    return "%s%03d.htm" % (fixed["prefix"], number)


def page(fixed, title, body, previous, following):
    e = html.escape
    targets = [page_name(fixed, n) for n in MENU_PAGES] + [fixed["glossary"]]
    menu = "".join('<li><a href="%s">%s</a></li>' % (target, e(item))
                   for target, item in zip(targets, fixed["menu"]))
    turn = []
    if previous:
        turn.append('<a href="%s">‹ %s : %s</a>' % (previous[0], fixed["previous"], e(previous[1])))
    if following:
        turn.append('<a href="%s">%s : %s ›</a>' % (following[0], fixed["next"], e(following[1])))
    return ('<!DOCTYPE html>\n<html lang="%s">\n<head>\n<meta charset="utf-8">\n'
            '<title>%s – %s</title>\n<link rel="stylesheet" href="help.css">\n</head>\n<body>\n'
            '<div class="side"><ul class="menu">%s</ul></div>\n<div class="main">\n'
            '<h1>%s</h1>\n%s\n<p class="turn">%s</p>\n</div>\n<p class="footer">%s</p>\n'
            '</body>\n</html>\n' % (fixed["lang"], e(title), e(fixed["site"]), menu, e(title),
                                    body, " · ".join(turn), e(fixed["footer"])))


def write(folder, language, examples):
    fixed = FIXED[language]
    e = html.escape
    rng = random.Random(language)
    pages = {}  # number: (title, body)
    topic_pages = []
    for i, topic in enumerate(TOPICS):
        title, intro, sections = topic[language]
        number = TOPIC_FIRST + i
        body = "<p>%s</p>\n" % e(intro)
        for s, (heading, text) in enumerate(sections):
            body += '<h2 id="s%d">%s</h2>\n<p>%s</p>\n' % (s + 1, e(heading), e(text))
        body += "<h2>%s</h2>\n<p>%s</p>\n" % (
            e(EXAMPLE_HEADINGS[language][2]),
            e(" ".join(rng.sample(PASSING[language], rng.randint(3, 6)))))
        pages[number] = (title, body)
        topic_pages.append((number, title, intro, sections))
    for n in range(examples):
        number = EXAMPLE_FIRST + n
        title = fixed["example"].format(n=n + 1, piece=rng.choice(PIECES[language]))
        body = ""
        for heading in rng.sample(EXAMPLE_HEADINGS[language], rng.randint(2, 3)):
            body += "<h2>%s</h2>\n<p>%s</p>\n" % (
                e(heading), e(" ".join(rng.sample(PASSING[language], rng.randint(3, 5)))))
        if n % 3 == 0:
            seen = rng.choice(topic_pages)
            body += '<p>→ <a href="%s">%s</a></p>\n' % (page_name(fixed, seen[0]), e(seen[1]))
        pages[number] = (title, body)

    listed = "".join('<li><a href="%s">%s</a></li>\n' % (page_name(fixed, number), e(pages[number][0]))
                     for number in sorted(pages))
    for c, (title, text) in enumerate(fixed["contents"]):
        chosen = sorted(pages) if c == 2 else [
            number for number, *_ in topic_pages[c * 13:(c + 1) * 13]]
        items = "".join('<li><a href="%s">%s</a></li>\n' % (page_name(fixed, number),
                                                             e(pages[number][0]))
                        for number in chosen)
        pages[c + 1] = (title, "<p>%s</p>\n<ul>\n%s</ul>\n" % (e(text), items if c < 2 else listed))
    terms = []
    for number, title, intro, sections in topic_pages:
        terms.append((title, page_name(fixed, number), intro.split(". ")[0] + "."))
        for s, (heading, text) in enumerate(sections):
            terms.append((heading, "%s#s%d" % (page_name(fixed, number), s + 1),
                          text.split(". ")[0].rstrip(".") + "."))
    terms.sort(key=lambda term: term[0].lower())
    pages[4] = (fixed["index"], "<ul>\n%s</ul>\n" % "".join(
        '<li><a href="%s">%s</a></li>\n' % (target, e(term)) for term, target, _ in terms))

    order = sorted(pages)
    os.makedirs(folder, exist_ok=True)
    for at, number in enumerate(order):
        previous = (page_name(fixed, order[at - 1]), pages[order[at - 1]][0]) if at > 0 else None
        following = ((page_name(fixed, order[at + 1]), pages[order[at + 1]][0])
                     if at + 1 < len(order) else None)
        with open(os.path.join(folder, page_name(fixed, number)), "w", encoding="utf-8") as out:
            out.write(page(fixed, pages[number][0], pages[number][1], previous, following))
    glossary = "<dl>\n%s</dl>\n" % "".join(
        "<dt>%s</dt><dd>%s</dd>\n" % (e(term), e(definition)) for term, _, definition in terms)
    with open(os.path.join(folder, fixed["glossary"]), "w", encoding="utf-8") as out:
        out.write(page(fixed, fixed["glossary_title"], glossary, None, None))
    with open(os.path.join(folder, page_name(fixed, 500)), "w", encoding="utf-8") as out:
        out.write(page(fixed, "500", "<p>%s</p>" % e(fixed["probe"]), None, None))
    with open(os.path.join(folder, "help.css"), "w", encoding="utf-8") as out:
        out.write(".side{float:left;width:12em}.main{margin-left:13em}\n")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    examples = int(sys.argv[2]) if len(sys.argv) > 2 else 230
    for language in ("fr", "en"):
        write(os.path.join(sys.argv[1], FIXED[language]["folder"]), language, examples)


if __name__ == "__main__":
    main()
