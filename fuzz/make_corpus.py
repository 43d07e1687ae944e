#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/ from the test fixtures:
the worked nodelists, the sample nodelist, the reader's edge cases, the NumberText fields and
the node rows of the worked listing."""
import pathlib
import shutil

FUZZ = pathlib.Path(__file__).resolve().parent
SAMPLE = (FUZZ.parent / "examples" / "NODELIST.BBS").read_bytes()
LONGEST_RECORD = 32766

THREE_LINES = (b"REGION 104         Northern Mountain Area\r\n"
               b"17    2400Example Board                   (555) 555-0100Mountain View CA\r\n"
               b"REGION 104         Lakes\r\n")


def node_row(number, board, phone, baud, location):
    return b"%-6s%4s%-30s  %-14s%16s\r\n" % (number, baud, board, phone, location)


TWO_REGIONS = (b"REGION 101         NORTH COAST\r\n"
               + node_row(b"01", b"HARBOR LIGHT", b"1-555-0100", b"2400", b"NORTH TOWN")
               + node_row(b"12", b"THE BACK ROOM", b"1-555-0142", b"9600", b"EAST BAY")
               + b"REGION 102         SOUTH COAST\r\n"
               + node_row(b"05", b"HILLTOP", b"1-555-0177", b"1200", b"HILLSIDE"))

READER_CASES = [
    b"abc\ndef\r\n", b"abc\rdef\r\n", b"a\n\n\r\rb", b"a\n\rb\n\rc\r\n", b"17 Board, Inc\r\n",
    b"a,\r\n", b"a\r\r\n", b"a\r\n\n", b"\r\n", b"   \r\nx\r\n", b"  \t REGION 1\r\n",
    b" 7 x\r\n", b"ab   \r\n", b"ab  \t\r\n", b"a\0b\0\r\n", b"abc", b"abc\r", b"ab\x1acd\r\n",
    b"ab\r\n\x1acd", b"", b"\x1aab\r\n", b"   ", b"abc\r\n   ", b"\"a\r\nb\"\r\n",
    b"\" a,b \"\r\n", b"\"a\"  , c\r\n", b"\"ab\"cd\r\n", b"\"ab\"\rcd", b"\"a\0b\"", b"\"ab\r\n",
    b"\t\"ab\"cd\r\n", b"\t\"ab \r\n", b"x\"y\r\n",
]

LONG_RECORDS = [
    b"a" * LONGEST_RECORD + b"\r\n",
    b"a" * (LONGEST_RECORD + 1) + b"\r\n",
    b"\"" + b"a" * LONGEST_RECORD + b"\"",
]

RUN_CASES = [
    b"", b"\x1a17    2400", b"   ", b"REGION 104         Lakes\r\n", b"\r\n   ",
    b"REGION 104         Lakes\r\nREGION 105         Hills\r\n", b"12\r\n%5    2400Board\r\n",
]

NUMBER_FIELDS = [
    "05", " 5", "5 ", "\t5", "5", "12", "99", "-5", "+5", ".5", ".1", "5.", "", "  ", "00", "-0",
    "0.", ".0", "AB", "#5", "-.", "..", "--", "+-", "1E", "1D", "1e", "E1", "e5", "5-", "5A",
    "5#", "5!", "5%", "5&", "&7", "&1", "&H", "&h", "&O", "&8", "& ", "\n5", "\r5", "RE", "%5",
    "%%", " %", ".%", "+%", "-%", ".&", "+&", "-&", "E%", "E&", "D%", "d&", "&%", "&&", "5.%",
    "1E2%", "32768%", "32767%", "-32768%", "5 %", "&HFFFF%", "5.#", ".!", "100", "1.5", ".05",
    "-3", "-.5", "1 2", "1D2", "1e+2", "5E-1", "1.5.3", "1234567", "0.3", "1E-400", "1E39",
    "1E309", "&HFFFF", "&H7FFF", "&hff", "&O17", "&17", "&H-1", "&H 1", "1E8", "-1E20",
    "1.5E-8", "1E-8", "1.2E6", "1.2E7",
]

# Node rows as the row store target reads them: five fields, a length byte before each.
EXAMPLE_ROWS = [
    (b" 1", b"HARBOR LIGHT", b"1-555-0100", b"2400", b"NORTH TOWN"),
    (b" 12", b"THE BACK ROOM", b"1-555-0142", b"9600", b"EAST BAY"),
    (b" 0", b"", b"", b"", b""),
    (b" 5", b"TAB\tIN NAME", b"1-555-0177", b"1200", b"HILL\x01SIDE"),
    (b" 7", b"A BOARD NAME LONGER THAN THE THIRTY COLUMNS", b"1-555-0100", b"2400", b"X"),
    (b"-5", b"B" * 200, b"C" * 100, b"D", b"E" * 255),
]
# Lead length and failure: a row start at column 0 or mid-line, a buffer nearly full, a
# disk that fills up, refused writes once or for good.
ROW_STARTS = [(b"", 0), (b"12345", 0), (b"x" * 200 + b"\r\n" + b"y" * 50, 0),
              (b"ab\rcd", 1), (b"z" * 40, 7), (b"", 2), (b"q" * 100, 18), (b"", 34)]


def row_bytes(row):
    return b"".join(bytes([len(field)]) + field for field in row)


def write_corpus(target, seeds):
    folder = FUZZ / "corpus" / target
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for number, seed in enumerate(seeds, 1):
        (folder / f"seed-{number:03}").write_bytes(seed)


def main():
    nodelists = [THREE_LINES, TWO_REGIONS, SAMPLE]
    # The reader's first byte picks the read size: 0 for whole reads, else bytes per read.
    reader_seeds = [bytes([chunk]) + data for data in nodelists for chunk in (0, 1, 7, 64)]
    reader_seeds += [bytes([chunk]) + data for data in READER_CASES for chunk in (0, 1)]
    reader_seeds += [bytes([0]) + data for data in LONG_RECORDS]
    write_corpus("reader", reader_seeds)
    write_corpus("conversion", nodelists + RUN_CASES + READER_CASES)
    write_corpus("number_text", [field.encode("latin-1") for field in NUMBER_FIELDS])
    rows = b"".join(row_bytes(row) for row in EXAMPLE_ROWS)
    write_corpus("row_store", [bytes([len(lead)]) + lead + bytes([failure]) + rows * repeat
                               for lead, failure in ROW_STARTS for repeat in (1, 5)])


if __name__ == "__main__":
    main()
