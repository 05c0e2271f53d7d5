#!/usr/bin/env python3
"""Writes the RTF benchmark input: paragraphs (20,000 by default, about 7.4 MB; 2,700 make about
1 MB, 21,600 about 8 MB, 81,000 about 30 MB) of 20 to 60 words in three fonts with a colour table,
per-paragraph indents, spacing and two tab stops, bold, italic and coloured runs, tabs, an accented
and a euro character, one LF after every \\par. Fixed seed, so every run writes the same bytes, and
a longer file begins with the paragraphs of a shorter one."""
import argparse
import random
WORDS = ["pagination", "the", "rich", "text", "caf\\'e9", "na\\'efve", "of", "20\\u8364?", "layout",
         "engine", "r\\'e9sum\\'e9", "line", "a", "breaking", "paragraph", "\\'fcber", "width",
         "printer", "margin", "column", "of", "a", "to"]


def header():
    return ("{\\rtf1\\ansi\\ansicpg1252\\deff0\n"
            "{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}{\\f2\\fmodern Courier New;}}\n"
            "{\\colortbl;\\red0\\green0\\blue0;\\red192\\green0\\blue0;\\red0\\green96\\blue160;}\n"
            "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\n")


def run(rng, word):
    r = rng.randrange(100)
    if r < 8:
        return "{\\b " + word + "} "
    if r < 14:
        return "{\\i " + word + "} "
    if r < 20:
        return "{\\cf" + str(2 + rng.randrange(2)) + " " + word + "} "
    if r < 23:
        return "\\tab " + word + " "
    return word + " "


def paragraph(rng, index):
    font = index % 3
    size = (20, 24, 18)[font]
    tabs = sorted(rng.sample(range(720, 7200, 360), 2))
    head = "\\pard\\li%d\\fi%d\\sl%d\\tx%d\\tx%d\\plain\\f%d\\fs%d " % (
        rng.randrange(0, 1440, 180), rng.randrange(-360, 721, 180), rng.choice((240, 276, 360)),
        tabs[0], tabs[1], font, size)
    words = [run(rng, rng.choice(WORDS)) for _ in range(rng.randint(20, 60))]
    return head + "".join(words).rstrip() + "\\par\n"


def paragraph_count(text):
    count = int(text)
    if count < 1:
        raise argparse.ArgumentTypeError("at least one paragraph")
    return count


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("output", help="the RTF file to write")
    parser.add_argument("paragraphs", nargs="?", type=paragraph_count, default=20000,
                        help="how many paragraphs (default 20000)")
    args = parser.parse_args()
    rng = random.Random(20261227)
    with open(args.output, "w", encoding="ascii", newline="\n") as out:
        out.write(header())
        for index in range(args.paragraphs):
            out.write(paragraph(rng, index))
        out.write("}\n")


if __name__ == "__main__":
    main()
