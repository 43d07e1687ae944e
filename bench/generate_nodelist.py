#!/usr/bin/env python3
"""Writes a nodelist of a given number of node lines in the fixed-column form of the sample.

Node lines are 72 columns: node number 1-2, baud 7-10, board name 11-40, telephone number
43-56, location right-aligned ending in column 72. A REGION line (network number 8-10, region
name 20-41) comes every few hundred nodes. Lines end with CR LF. The seed is fixed, so the
same size always gives the same bytes.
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


def node_line(rng):
    number = rng.randint(1, 99)
    baud = rng.choice(BAUD_RATES)
    board = words_up_to(rng, BOARD_WORDS, 30)
    phone = f"({rng.randint(200, 999)}) 555-{rng.randint(0, 9999):04d}"
    location = words_up_to(rng, PLACE_WORDS, 13) + " " + rng.choice(STATES)
    return f"{number:02d}    {baud:>4}{board:<30}  {phone:<14}{location[-16:]:>16}"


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
