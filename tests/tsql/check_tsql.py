#!/usr/bin/python3
"""Every CREATE TABLE, INSERT and ALTER TABLE statement that `probe tsql` prints for each
fixture must parse as T-SQL, name every identifier in brackets and, in the INSERTs, write
every text as N'...', under Standard and Fast Saving. The parser is sqlfluff's T-SQL dialect (Debian's sqlfluff), taught
the few valid forms its packaged grammar lacks: binary literals (0x...), WITH CHECK /
WITH NOCHECK before ADD, ALTER TABLE ... NOCHECK CONSTRAINT and CREATE DATABASE ... COLLATE.

Then whole saves through the recording ODBC driver, as a user makes them: pubs in both
layouts and the music store, each with a deleted-rows twin of one table (rows deleted by
the shared damage tool), under both speeds, into a new database and into a live one that
already holds a table of the name: every statement the save sends parses (the module texts
the file holds aside: they are the file's own, checked by the save before it sends them),
writes every text N'...', and names no table that the save did not create.

usage: check_tsql.py PROBE FIXTURES_FOLDER [RECORDING_DRIVER] (MENDARO_FIXTURES, when set,
names the folder instead; without the driver the saves are not run)
"""
import multiprocessing
import os
import re
import shutil
import subprocess
import sys
import tempfile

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

    class CreateDatabaseStatementSegment(BaseSegment):
        type = "create_database_statement"
        match_grammar = Sequence("CREATE", "DATABASE", Ref("DatabaseReferenceSegment"),
                                 Ref("CollateGrammar", optional=True))

    d.replace(AlterTableStatementSegment=AlterTableStatementSegment,
              CreateDatabaseStatementSegment=CreateDatabaseStatementSegment)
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


def problems(statement, strict_names=True):
    """What is wrong with one statement; empty when nothing is. `strict_names`: every name
    is in brackets (a procedure's or a setting's name after EXEC or SET is a keyword's kin)."""
    tokens, errors = _lexer.lex(statement + "\n")
    if errors:
        return ["does not lex: %s" % errors[0]]
    try:
        tree = _parser.parse(tokens)
    except Exception as error:  # the parser raises on brackets that do not close
        return ["does not parse: %s" % error]
    found = ["does not parse at: %s" % u.raw[:80] for u in tree.iter_unparsables()]
    collations = {m.lower() for m in COLLATION.findall(statement)}
    for seg in tree.recursive_crawl("naked_identifier") if strict_names else []:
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


NAME = r"(?:\[(?:[^\]]|\]\])*\]\.)?\[(?:[^\]]|\]\])*\]"
MODULE_TEXT = re.compile(r"^\s*(?:(?:--[^\n]*\n|/\*.*?\*/)\s*)*create\s+(?:or\s+alter\s+)?"
                         r"(?:view|proc|procedure|function|trigger|default|rule)\b", re.IGNORECASE | re.DOTALL)
# Where a statement names a table: what it inserts into, alters, indexes, refers to, binds
# to, describes, or puts a trigger on.
TABLE_USES = [re.compile(p, re.IGNORECASE | re.DOTALL) for p in (
    r"^\s*create\s+trigger\s+(?:%s|\S+)\s+on\s+(%s)" % (NAME, NAME),
    r"^insert into (%s)" % NAME,
    r"\balter table\s+(%s)" % NAME,
    r"^create\b[^\[]*\bindex\s+%s\s+on\s+(%s)" % (NAME, NAME),
    r"^create statistics\s+%s\s+on\s+(%s)" % (NAME, NAME),
    r"\breferences\s+(%s)" % NAME,
)]
BOUND_TO = re.compile(r"^exec\s+sp_bind(?:efault|rule)\s*N'(?:[^']|'')*'\s*,\s*N'((?:[^']|'')*)'", re.IGNORECASE)
PROPERTY_TABLE = re.compile(r"@level1type=N'TABLE',@level1name=N'((?:[^']|'')*)'", re.IGNORECASE)


def last_part(name):
    """[dbo].[a]]b] -> a]b, lower case."""
    parts = re.findall(r"\[((?:[^\]]|\]\])*)\]", name)
    return (parts[-1] if parts else name).replace("]]", "]").lower()


def tables_used(statement):
    used = [m.group(1) for pattern in TABLE_USES for m in pattern.finditer(statement)]
    bound = BOUND_TO.match(statement)
    if bound:
        target = bound.group(1).replace("''", "'")
        parts = re.findall(r"\[(?:[^\]]|\]\])*\]", target)
        if len(parts) > 1:  # a column: table then column; a type is one part
            used.append("".join(parts[:-1]))
    used += ["[%s]" % m.group(1).replace("''", "'") for m in PROPERTY_TABLE.finditer(statement)]
    return {last_part(u) for u in used}


def recorded(folder):
    """Every statement of every connection file, in file order: (statement, refused)."""
    out = []
    for name in sorted(os.listdir(folder)):
        if not name.startswith("conn-"):
            continue
        statement, refused = [], False
        with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
        for line in lines[1:]:
            if line == "GO":
                out.append(("\n".join(statement), refused))
                statement, refused = [], False
            elif not statement and line == "-- refused":
                refused = True
            else:
                statement.append(line)
    return out


def save_problems(statements):
    """What is wrong with the statements of one save: a table used that it did not create,
    a statement that does not parse, a text not written N'...'."""
    found, created = [], set()
    for statement, refused in statements:
        m = re.match(r"create table (%s) \(" % NAME, statement, re.IGNORECASE)
        if m and not refused:
            created.add(last_part(m.group(1)))
    for statement, _ in statements:
        for table in tables_used(statement) - created:
            found.append("onto a table the save did not create (%s): %s" % (table, statement[:160]))
        if MODULE_TEXT.match(statement) or statement.lower().startswith("insert into"):
            continue
        for p in problems(statement, strict_names=statement.lower().startswith(CHECKED_HEADS)):
            found.append("%s\n    in: %s" % (p, statement[:160]))
        # The texts the save writes itself go to procedures; a default's or a check's
        # literals are the file's own, as the server stored them.
        if not statement.lower().startswith("exec"):
            continue
        tokens, _ = _lexer.lex(statement + "\n")
        for seg in _parser.parse(tokens).recursive_crawl("quoted_literal"):
            if not seg.raw.startswith("N'"):
                found.append("text not written N'...': %s\n    in: %s" % (seg.raw[:40], statement[:160]))
    return found


# The saves: a table to delete rows from, so that its deleted-rows twin is saved too, and a
# table that a live database already holds. The damage tool leaves pages with torn bits
# alone (all of v539-pubs'): there three records of authors' data page 197 are made ghosts
# byte by byte (status 0x30 -> 0x3C).
SAVES = [("v655-pubs.mdf", "dbo.authors"), ("v539-pubs.mdf", "authors"), ("v706-musicstore.mdf", "dbo.Albums")]
GHOSTS = {"v539-pubs.mdf": ("197", ["272", "357", "450"])}


def run_save(args):
    probe, driver, tool, folder, fixture, table, options, live = args
    work = tempfile.mkdtemp(prefix="mendaro-save-")
    try:
        original = os.path.join(work, "original.mdf")
        shutil.copyfile(os.path.join(folder, fixture), original)
        catalog = subprocess.run([probe, "catalog", original], capture_output=True, text=True).stdout
        iam = None
        for line in catalog.splitlines():
            m = re.match(r"table (\S+) \|.*\| iam 1:(\d+)", line)
            if m and m.group(1) == table:
                iam = m.group(2)
        copy = os.path.join(work, fixture)
        if fixture in GHOSTS:
            page, offsets = GHOSTS[fixture]
            for offset in offsets:
                subprocess.run([sys.executable, tool, "set-byte", original, copy, page, offset, "60"], check=True,
                               capture_output=True)
                shutil.copyfile(copy, original)
        else:
            subprocess.run([sys.executable, tool, "delete", original, copy, iam, "6"], check=True,
                           capture_output=True)
        output = os.path.join(work, "out")
        os.mkdir(output)
        runtime = os.path.join(work, "run")
        os.mkdir(runtime, 0o700)
        bare = table.split(".")[-1]
        server = "Driver=%s;Output=%s" % (driver, output)
        if live:
            # The live database holds a table of that name: the save makes its own.
            server += (";Refuse=^create table (\\[dbo\\]\\.)?\\[%s\\] ;RefuseMessage=There is already an object "
                       "named '%s' in the database." % (bare, bare))
        command = [probe, "save", copy, "--server", server, "--deleted"]
        command += options + (["--live", "Existing"] if live else [])
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, MENDARO_PACING_PERCENT="2")
        run = subprocess.run(command, capture_output=True, text=True, env=env)
        statements = recorded(output)
        found = save_problems(statements)
        if run.returncode != 0:
            found.append("probe save failed with %d: %s" % (run.returncode, run.stdout[-400:]))
        twin = last_part("[%s_delete]" % bare)
        if not any(re.match(r"insert into %s " % NAME, s) and last_part(s.split(" ")[2]) == twin
                   for s, _ in statements):
            found.append("no row of the twin %s was saved" % twin)
        return fixture, options, live, len(statements), found
    finally:
        shutil.rmtree(work, ignore_errors=True)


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
    assert not problems("create database [Recovered_x] Collate Latin1_General_CI_AS", strict_names=False)
    assert not save_problems([("create table [dbo].[t] ([a] int)", False), ("create index [i] on [dbo].[t] ([a])", False),
                              ("EXEC sp_bindefault N'[d]',N'[dbo].[t].[a]'", False)])
    assert save_problems([("create table [dbo].[t] ([a] int)", True), ("create index [i] on [dbo].[t] ([a])", False)])
    assert save_problems([("create table [t] ([a] int)", False), ("EXEC sp_addextendedproperty @name=N'n',@value=N'v',"
                                                                  "@level0type=N'SCHEMA',@level0name=N'dbo',"
                                                                  "@level1type=N'TABLE',@level1name=N'u'", False)])
    assert save_problems([("EXEC sp_addtype 'id',N'varchar(11)',N'NOT NULL'", False)])
    assert save_problems([("create table [dbo].[t_$$dup1] ([a] int)", False),
                          ("CREATE TRIGGER tr\r\nON [dbo].[t]\r\nFOR INSERT AS SELECT 1", False)])
    assert not save_problems([("create table [dbo].[t_$$dup1] ([a] int)", False),
                              ("CREATE TRIGGER tr\r\nON [dbo].[t_$$dup1]\r\nFOR INSERT AS SELECT 1", False)])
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
        if len(sys.argv) > 3:
            tool = os.path.join(os.path.dirname(os.path.abspath(folder)), "tools", "simulate_damage.py")
            runs = [(probe, sys.argv[3], tool, folder, fixture, table, options, live)
                    for fixture, table in SAVES for options in ([], ["--fast"]) for live in (False, True)]
            for fixture, options, live, sent, found in pool.imap(run_save, runs):
                print("save of %s %s into a %s database: %d statements, %d problems" % (
                    fixture, " ".join(options), "live" if live else "new", sent, len(found)))
                for p in found[:20]:
                    print("  " + p)
                failed = failed or bool(found)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
