#!/usr/bin/python3
"""Every CREATE TABLE, INSERT and ALTER TABLE statement that `probe tsql` prints for each
fixture must parse as T-SQL, name every identifier in brackets and, in the INSERTs, write
every text as N'...', under Standard and Fast Saving. The parser is sqlfluff's T-SQL dialect (Debian's sqlfluff), taught
the few valid forms its packaged grammar lacks: binary literals (0x...), WITH CHECK /
WITH NOCHECK before ADD, and ALTER TABLE ... NOCHECK CONSTRAINT.

usage: check_tsql.py PROBE FIXTURES_FOLDER (MENDARO_FIXTURES, when set, names the folder instead)
"""
import multiprocessing
import os
import re
import subprocess
import sys

from sqlfluff.core import FluffConfig, Lexer, Parser
from sqlfluff.core.dialects import load_raw_dialect
from sqlfluff.core.parser import BaseSegment, Delimited, OneOf, Ref, RegexLexer, Sequence
from sqlfluff.dialects.dialect_ansi import LiteralSegment


def tsql_dialect():
    d = load_raw_dialect("tsql").copy_as("tsql")
    d.sets("unreserved_keywords").add("NOCHECK")

    class AlterTableStatementSegment(BaseSegment):
        type = "alter_table_statement"
        with_check = Sequence("WITH", OneOf("CHECK", "NOCHECK"), optional=True)
        match_grammar = Sequence(
            "ALTER", "TABLE", Ref("TableReferenceSegment"),
            Delimited(OneOf(
                Sequence(with_check, "ADD", Ref("TableConstraintSegment")),
                Sequence(with_check, "ADD", Ref("ColumnConstraintSegment"), "FOR", Ref("ColumnReferenceSegment")),
                Sequence(OneOf("CHECK", "NOCHECK"), "CONSTRAINT", Ref("ObjectReferenceSegment")),
            )),
        )

    d.replace(AlterTableStatementSegment=AlterTableStatementSegment)
    d.patch_lexer_matchers([RegexLexer(
        "numeric_literal",
        r"(?>0[xX][0-9A-Fa-f]*|\d+\.\d+|\d+\.(?!\.)|\.\d+|\d+)([eE][+-]?\d+)?((?<=\.)|(?=\b))",
        LiteralSegment, segment_kwargs={"type": "numeric_literal"})])
    return d.expand()


_config = FluffConfig(overrides={"dialect": "tsql"})
_config._configs["core"]["dialect_obj"] = tsql_dialect()
_lexer = Lexer(config=_config)
_parser = Parser(config=_config)

CHECKED_HEADS = ("create table", "insert into", "alter table")
# Values of the date and time types and of uniqueidentifier are written as plain literals
# in the engine's fixed forms; they are not texts.
NOT_TEXT = re.compile(
    r"^'(\d{4}-\d\d-\d\d([T ]\d\d:\d\d:\d\d(\.\d+)?)?( ?[+-]\d\d:\d\d)?"
    r"|\d\d:\d\d:\d\d(\.\d+)?"
    r"|\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}?)'$")
COLLATION = re.compile(r"\bcollate\s+(\w+)", re.IGNORECASE)


def problems(statement):
    """What is wrong with one statement; empty when nothing is."""
    tokens, errors = _lexer.lex(statement + "\n")
    if errors:
        return ["does not lex: %s" % errors[0]]
    try:
        tree = _parser.parse(tokens)
    except Exception as error:  # the parser raises on brackets that do not close
        return ["does not parse: %s" % error]
    found = ["does not parse at: %s" % u.raw[:80] for u in tree.iter_unparsables()]
    collations = {m.lower() for m in COLLATION.findall(statement)}
    for seg in tree.recursive_crawl("naked_identifier"):
        if seg.raw.lower() not in collations:
            found.append("name not in brackets: %s" % seg.raw)
    for seg in tree.recursive_crawl("quoted_identifier"):
        if not seg.raw.startswith("["):
            found.append("name not in brackets: %s" % seg.raw)
    if statement[:11].lower() == "insert into":
        for seg in tree.recursive_crawl("quoted_literal"):
            if not seg.raw.startswith("N'") and not NOT_TEXT.match(seg.raw):
                found.append("text not written N'...': %s" % seg.raw[:40])
    return found


def check_fixture(args):
    probe, path, options = args
    run = subprocess.run([probe, "tsql", path] + options, capture_output=True)
    if run.returncode != 0:
        return path, 0, ["probe tsql failed with %d" % run.returncode]
    text = run.stdout.decode("utf-8")
    checked, found = 0, []
    for statement in text.split("\nGO\n"):
        statement = statement.strip("\n")
        if not statement.lower().startswith(CHECKED_HEADS):
            continue
        checked += 1
        for p in problems(statement):
            found.append("%s\n    in: %s" % (p, statement[:160]))
    return path, checked, found


def main():
    probe = sys.argv[1]
    folder = os.environ.get("MENDARO_FIXTURES") or sys.argv[2]
    # The parser's own examples: what it must take and what it must refuse.
    assert not problems("ALTER TABLE [t] WITH NOCHECK ADD CONSTRAINT [f] FOREIGN KEY ([a]) REFERENCES [u]([b])")
    assert not problems("insert into [t] ([a],[b]) values (N'it''s',0x00FF)")
    assert problems("ALTER TABLE [t] ADD CONSTRAINT [f] FOREIGN KEY ([a],) REFERENCES [u]([b])")
    assert problems("create table [t] ([a] int NOT NULL,CONSTRAINT [k] PRIMARY KEY CLUSTERED ( [a] )")
    assert problems("insert into [t] ([a]) values ('plain')")
    assert problems("insert into t ([a]) values (N'x')")
    assert not problems("insert into [t] ([a],[b]) values ('1966-09-03T00:00:00.000','{00000000-0000-0000-0000-000000000000}')")
    fixtures = sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".mdf"))
    failed = False
    with multiprocessing.Pool(min(4, os.cpu_count() or 1)) as pool:
        # Standard Saving, and Fast Saving, whose keys follow the rows as ALTER TABLE.
        runs = [(probe, f, options) for f in fixtures for options in ([], ["--fast"])]
        for (_, _, options), (path, checked, found) in zip(runs, pool.imap(check_fixture, runs)):
            print("%s %s: %d statements checked, %d problems" % (os.path.basename(path), " ".join(options), checked,
                                                                len(found)))
            for p in found[:20]:
                print("  " + p)
            failed = failed or bool(found)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
