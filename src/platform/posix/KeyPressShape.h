#pragma once

namespace talmerix {

// Which bytes make one key press, as a terminal sends it: the bytes of one press come
// together, so the reader offers each byte that follows at once, and the shape says whether
// it still belongs. Esc followed by `[` or `O` begins a sequence that lasts to its final
// byte; Esc followed by any other key is Alt plus that key; in a UTF-8 locale a lead byte
// is followed only by continuation bytes; in any other locale a byte is a key.
class KeyPressShape {
public:
    explicit KeyPressShape(bool utf8Locale) : utf8Locale_(utf8Locale) {}

    // Takes the next byte of the key press; true when a byte that follows at once can still
    // belong to it. A byte that cannot continue the press ends it, but it was read, and
    // nothing read goes back to the terminal, so it stays part of this press.
    bool take(unsigned char byte);

private:
    enum class Part { start, afterEscape, sequenceStart, sequence, lastByte, character };

    bool startKey(unsigned char byte);

    bool utf8Locale_;
    Part part_ = Part::start;
    // Esc itself, and Alt plus a key that begins with Esc.
    int escapes_ = 0;
    int continuationsLeft_ = 0;
};

}  // namespace talmerix
