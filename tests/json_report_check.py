#!/usr/bin/env python3
"""Checks a JSON report the way a tool reading it would, and prints it.

json_report_check.py REPORT.json SCHEMA.json TEXT.rpt

The report must be UTF-8 and JSON by the strict reading of python's json
module (no NaN, no duplicate keys), valid against the schema (jsonschema,
draft 2020-12), and agree with the text report of the same run: its
entries in the same order, with the head line and the page the text
report gives each. Then prints each entry (kind|title|file|line|text) and
each message, for the caller to compare. Exit 77 where jsonschema is
missing, 1 on any disagreement.
"""
import json
import re
import sys

try:
    import jsonschema
except ImportError:
    print("jsonschema is not installed")
    sys.exit(77)


def as_text(line):
    """A line of the text report as the other formats read it: UTF-8, else
    Windows-1252, its five undefined bytes as the C1 controls."""
    try:
        return line.decode("utf-8")
    except UnicodeDecodeError:
        return "".join(bytes([b]).decode("cp1252", errors="strict") if b not in (0x81, 0x8D, 0x8F, 0x90, 0x9D)
                       else chr(b) for b in line)


def no_duplicates(pairs):
    keys = [key for key, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("duplicate key among %s" % keys)
    return dict(pairs)


def refuse(constant):
    raise ValueError("%s is no JSON" % constant)


def main():
    report_path, schema_path, text_path = sys.argv[1:4]
    raw = open(report_path, "rb").read()
    report = json.loads(raw.decode("utf-8", errors="strict"), object_pairs_hook=no_duplicates,
                        parse_constant=refuse)
    schema = json.load(open(schema_path, encoding="utf-8"))
    jsonschema.Draft202012Validator.check_schema(schema)
    jsonschema.Draft202012Validator(schema).validate(report)

    text = open(text_path, "rb").read().replace(b"\f", b"\r\n").split(b"\r\n")
    heads = [as_text(line[4:]) for line in text if line.startswith(b"  >>")]
    pages = [int(m.group(1)) for line in text
             for m in [re.search(rb"\.\.\. +(\d+)$", line)] if m]
    entries = report["entries"]
    problems = []
    if len(entries) != len(heads) or len(entries) != len(pages):
        problems.append("%d entries, %d head lines, %d contents lines" % (len(entries), len(heads), len(pages)))
    for entry, head, page in zip(entries, heads, pages):
        if head != "%s (%s)" % (entry["title"], entry["file"]):
            problems.append("head line %r for %r" % (head, entry["title"]))
        if page != entry["page"]:
            problems.append("page %d for %r, the contents say %d" % (entry["page"], entry["title"], page))
    for problem in problems:
        print("DISAGREES:", problem)
    print("title|%s|version|%d" % (report["title"], report["version"]))
    for entry in entries:
        print("|".join([entry["kind"], entry["title"], entry["file"], str(entry["line"]),
                        json.dumps(entry["text"], ensure_ascii=False)]))
    for message in report["messages"]:
        print("|".join([message["severity"], message["message"], message["file"], str(message["line"]),
                        str(message.get("block_line", "-")), message["source"]]))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
