#!/usr/bin/env python3
"""Writes the emoji list resource (a JSON array) from Unicode's emoji-test.txt.

Each fully qualified emoji (and each component) becomes one object with its category, base
name, short name, position, English description and code points."""
import json
import sys

GROUPS = {
    "Smileys & Emotion": "people",
    "People & Body": "people",
    "Component": "modifier",
    "Animals & Nature": "nature",
    "Food & Drink": "food",
    "Travel & Places": "travel",
    "Activities": "activity",
    "Objects": "objects",
    "Symbols": "symbols",
    "Flags": "flags",
}
JOINERS = {0xFE0F, 0x200D}


def short_name(codes):
    # Country flags: two regional indicator letters give the lowercase country code.
    if len(codes) == 2 and all(0x1F1E6 <= c <= 0x1F1FF for c in codes):
        return "".join(chr(ord("a") + c - 0x1F1E6) for c in codes)
    return ""


def main(source, target):
    records = []
    category = ""
    pos = 0
    with open(source, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("# group:"):
                category = GROUPS.get(line.split(":", 1)[1].strip(), "")
                continue
            if not line or line.startswith("#") or ";" not in line:
                continue
            codes_text, rest = line.split(";", 1)
            status = rest.split("#", 1)[0].strip()
            if status not in ("fully-qualified", "component"):
                continue
            full = [int(c, 16) for c in codes_text.split()]
            base = [c for c in full if c not in JOINERS]
            # "# 😀 E1.0 grinning face": the description follows the version.
            comment = rest.split("#", 1)[1].strip().split(" ", 2)[-1] if "#" in rest else ""
            pos += 1
            record = {
                "category": category,
                "base": "-".join("%x" % c for c in base),
                "short_name": short_name(base) if category == "flags" else "",
                "pos": pos,
                "comment": comment,
                "emoji_code_base": ["0x%x" % c for c in base],
            }
            if full != base:
                record["emoji_code_full"] = ["0x%x" % c for c in full]
            records.append(record)
    with open(target, "w", encoding="utf-8") as f:
        json.dump(records, f, ensure_ascii=False, separators=(",", ":"))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
