# The speed peer of the benchmark: the same listing from the same nodelist, in mawk.
# Run as: mawk -v date=MM-DD-YYYY -v out=FILE -f peer.awk NODELIST.BBS
# Lines end at CR LF; a comma outside quotes ends a record too, and a line quoted whole is one
# record, its quotes dropped. Node numbers go through awk's own number reading. On nodelists in
# the fixed-column form, with those kinds of line, the output equals the program's.
# Copied from the program: the row widths 5, 32, 16 and 6 are the distances between the field
# columns 1, 6, 38, 54 and 60 of src/conversion/ListingColumns.h; the heading block's lines
# are those of src/conversion/ListingWriter.cpp.

function firstOf(text, count) {
    return substr(text, 1, count)
}

function lastOf(text, count) {
    return length(text) > count ? substr(text, length(text) - count + 1) : text
}

function numberText(field, value, text) {
    value = field + 0
    if (value == 0)
        return " 0"
    if (value == int(value))
        return value < 0 ? value "" : " " value
    text = sprintf("%.7g", value < 0 ? -value : value)
    sub(/^0\./, ".", text)
    return (value < 0 ? "-" : " ") text
}

# Leading blanks and TABs and trailing spaces go; tested first, as mawk's sub() is slow here.
function trimmed(text) {
    if (text ~ /^[ \t]/)
        sub(/^[ \t]+/, "", text)
    while (substr(text, length(text)) == " ")
        text = substr(text, 1, length(text) - 1)
    return text
}

function heading(network, name) {
    printf "\r\n\r\n" > out
    printf " \304\302\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\302\304 \r\n" > out
    printf "  \263 KORVANE NET: %s \263\r\n", network > out
    printf "  \300\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\331 \r\n" > out
    printf "   REGION: %s\r\n\r\n", name > out
    printf "NODE  BBS NAME                       PH. NUMBER      BAUD  LOCATION\r\n" > out
    printf "----  --------                       ----------      ----  --------\r\n" > out
}

function convert(record, size) {
    if (!afterRegion && substr(record, 1, 6) == "REGION") {
        heading(lastOf(firstOf(record, 10), 3), lastOf(firstOf(record, 41), 22))
        afterRegion = 1
        return
    }
    afterRegion = 0
    size = length(record)
    # A record of full length has its fields at fixed columns; a shorter one slides them.
    if (size >= 72) {
        printf "%-5s%-32s%-16s%-6s%s\r\n", numberText(substr(record, 1, 2)),
            substr(record, 11, 30), substr(record, 43, 14), substr(record, 7, 4),
            substr(record, size - 15) > out
    } else {
        printf "%-5s%-32s%-16s%-6s%s\r\n", numberText(firstOf(record, 2)),
            lastOf(firstOf(record, 40), 30), lastOf(firstOf(record, 56), 14),
            lastOf(firstOf(record, 10), 4), lastOf(record, 16) > out
    }
}

BEGIN {
    RS = "\r\n"
    printf "%44sThis file created on %s\r\n", "", date > out
}

/^ *"/ {
    sub(/^ *"/, "")
    convert(substr($0, 1, index($0, "\"") - 1))
    next
}

/,/ {
    count = split($0, pieces, ",")
    for (piece = 1; piece <= count; ++piece)
        convert(trimmed(pieces[piece]))
    next
}

{
    convert($0 ~ /^[ \t]| $/ ? trimmed($0) : $0)
}

END {
    printf "\r\n\r\n" > out
}
