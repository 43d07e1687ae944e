/*
 * Decides byte by byte how far one key press reaches: take() judges a byte by the part reached so
 * far, and startKey() handles the first byte and a key after Esc. Nothing resets the state, so
 * each press needs a new object.
 */
#include "platform/posix/KeyPressShape.h"

namespace talmerix {

namespace {

constexpr unsigned char escape = 0x1B;
constexpr int mostEscapes = 2;

// The continuation bytes a UTF-8 lead byte announces; 0 for any other byte.
int continuationsAfter(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 1;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 2;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 3;
    }
    return 0;
}

bool continuationByte(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Parameter and intermediate bytes; any other byte ends a sequence.
bool insideSequence(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x3F;
}

}  // namespace

bool KeyPressShape::take(unsigned char byte) {
    switch (part_) {
        case Part::start:
            return startKey(byte);
        case Part::afterEscape:
            if (byte == '[') {
                part_ = Part::sequenceStart;
                return true;
            }
            if (byte == 'O') {
                part_ = Part::sequence;
                return true;
            }
            return startKey(byte);
        case Part::sequenceStart:
            // The Linux console's F1 to F5: Esc, two `[` and a letter.
            if (byte == '[') {
                part_ = Part::lastByte;
                return true;
            }
            // This byte may already be the final one: Esc [ A ends here, while Esc [ 1 5 ~ goes on
            // to the ~.
            part_ = Part::sequence;
            return insideSequence(byte);
        case Part::sequence:
            return insideSequence(byte);
        case Part::lastByte:
            return false;
        case Part::character:
            // For E2 82 AC the count starts at 2; 82 leaves 1 and answers true, AC leaves 0 and
            // ends the key.
            return continuationByte(byte) && --continuationsLeft_ > 0;
    }
    return false;
}

bool KeyPressShape::startKey(unsigned char byte) {
    // A third Esc in a row fails this test and ends the press below, so repeated Esc bytes cannot
    // extend it without end.
    if (byte == escape && escapes_ < mostEscapes) {
        ++escapes_;
        part_ = Part::afterEscape;
        return true;
    }
    continuationsLeft_ = utf8Locale_ ? continuationsAfter(byte) : 0;
    part_ = Part::character;
    return continuationsLeft_ > 0;
}

}  // namespace talmerix
