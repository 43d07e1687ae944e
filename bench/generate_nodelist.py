#!/usr/bin/env python3
"""Writes a nodelist of a given number of node lines in the fixed-column form of the sample.

Node lines are 72 columns: node number 1-2, baud 7-10, board name 11-40, telephone number
43-56, location right-aligned ending in column 72. A REGION line (network number 8-10, region
name 20-41) comes every few hundred nodes. Lines end with CR LF. The seed is fixed, so the
same size always gives the same bytes.

As in the nodelists boards really have, some node lines are of other kinds: 3 % are quoted
whole, with a comma in the board name that the quotes keep; 3 % have a comma in the board name
unquoted, which makes two records of the line; 5 % have a one-digit node number right-aligned
behind a blank, which the reader drops.
"""

import argparse
import random

SEED = 1994
BAUD_RATES = ("300", "1200", "2400", "9600")
BOARD_WORDS = (
    "Harbor", "Light", "Quiet", "Copper", "Kettle", "Midnight", "Orchard", "Prairie", "Wire",
    "Granite", "Ridge", "Cinder", "Valley", "Lantern", "Hall", "Rusty", "Modem", "Blue", "Heron",
    "Tidepool", "Terminal", "Foghorn", "Forum", "Data", "Station", "Exchange", "Link", "Board",
    "Message", "Base", "Inn", "Pinecone", "Attic", "Cellar", "Beacon", "Outpost", "Relay",
)
PLACE_WORDS = (
    "Saltmere", "Port", "Alder", "Kelpwater", "Windmere", "Haystack", "Applegate", "Loonwater",
    "Cedar", "Ironhaven", "Dustwell", "Mesa", "Juniper", "Bend", "Flats", "Bay", "Falls",
)
STATES = ("WA", "OR", "CA", "KS", "NE", "IA", "MN", "WI", "MI", "AZ", "NM", "NV", "TX", "ME")
REGION_WORDS = (
    "Northern", "Southern", "Eastern", "Western", "Central", "Coastal", "Mountain", "Lake",
    "Prairie", "Desert", "Valley", "River", "Plains", "Area", "Basins", "Districts",
)
NODES_PER_REGION = (200, 600)
QUOTED_SHARE = 0.03
COMMA_SHARE = 0.03
RIGHT_ALIGNED_SHARE = 0.05


def words_up_to(rng, words, width):
    text = rng.choice(words)
    for _ in range(rng.randint(0, 3)):
        longer = text + " " + rng.choice(words)
        if len(longer) > width:
            break
        text = longer
    return text


def region_line(rng):
    network = rng.randint(100, 999)
    name = words_up_to(rng, REGION_WORDS, 22)
    return f"REGION {network:3d}         {name}"


def board_with_comma(rng):
    first = rng.choice(BOARD_WORDS)
    return f"{first}, {words_up_to(rng, BOARD_WORDS, 28 - len(first))}"


def node_line(rng):
    kind = rng.random()
    if rng.random() < RIGHT_ALIGNED_SHARE:
        number = f"{rng.randint(1, 9):>2}"
    else:
        number = f"{rng.randint(1, 99):02d}"
    baud = rng.choice(BAUD_RATES)
    if kind < QUOTED_SHARE + COMMA_SHARE:
        board = board_with_comma(rng)
    else:
        board = words_up_to(rng, BOARD_WORDS, 30)
    phone = f"({rng.randint(200, 999)}) 555-{rng.randint(0, 9999):04d}"
    location = words_up_to(rng, PLACE_WORDS, 13) + " " + rng.choice(STATES)
    line = f"{number}    {baud:>4}{board:<30}  {phone:<14}{location[-16:]:>16}"
    return f'"{line}"' if kind < QUOTED_SHARE else line


def write_nodelist(path, node_count):
    rng = random.Random(SEED)
    with open(path, "wb") as out:
        lines = []
        left_in_region = 0
        for _ in range(node_count):
            if left_in_region == 0:
                lines.append(region_line(rng))
                left_in_region = rng.randint(*NODES_PER_REGION)
            lines.append(node_line(rng))
            left_in_region -= 1
            if len(lines) >= 10000:
                out.write(("\r\n".join(lines) + "\r\n").encode("ascii"))
                lines = []
        if lines:
            out.write(("\r\n".join(lines) + "\r\n").encode("ascii"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("nodes", type=int, help="number of node lines")
    parser.add_argument("output", help="file to write")
    arguments = parser.parse_args()
    write_nodelist(arguments.output, arguments.nodes)


if __name__ == "__main__":
    main()
