// RTF reader: a single pass over the control words, a stack of group states, text runs inserted
// with the character format of their group.
#include "gui/rtf_reader.h"

#include <QColor>
#include <QFont>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace {

// Turns RTF bytes into a QTextDocument in one forward pass. rtf_read checks the signature and
// hands the input to a Reader, whose run() sends each byte to group handling, control() or
// character(). The top of the group stack holds both the current formatting and the destination,
// which decides whether a byte becomes document text, part of a font name, the end of a colour
// entry, or nothing. Text gathers in pending_ and is inserted by flush() in the format then in
// force, so a formatting change has to flush before it alters the state.
enum class Destination { Text, FontTable, ColourTable, Skip };

// Character formatting and destination of one group; a group starts as a copy of its parent.
struct GroupState {
    Destination destination = Destination::Text;
    // Key into the font table; -1 finds no entry there, so the text keeps the document's own
    // family.
    int font = -1;
    int half_points = 24; // RTF's default size, 12 points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int colour = 0;       // index into the colour table; 0 is the automatic colour
    int skip_after_u = 1; // \uc: characters that stand in for each \u
};

// One font table entry, filled by endFont() and looked up by number in format(). An empty name is
// allowed: the style hint still applies then.
struct FontEntry {
    QString name;
    QFont::StyleHint hint = QFont::AnyStyle;
    bool fixed_pitch = false;
};

// One-shot parser: position, tables and group stack all start fresh with the object. It only views
// the input bytes, which must outlive run().
class Reader {
public:
    Reader(std::string_view rtf, QTextDocument* document)
        : in_(rtf), doc_(document), cursor_(document) {}

    void run() {
        doc_->clear();
        // Undo recording stays off for this document after the read.
        doc_->setUndoRedoEnabled(false);
        // One edit block around the whole read lets the document handle the many small insertions
        // as a single change.
        cursor_.beginEditBlock();
        while (pos_ < in_.size()) {
            const char c = in_[pos_++];
            switch (c) {
            case '{':
                flush();
                groups_.push_back(groups_.empty() ? GroupState{} : groups_.back());
                break;
            case '}':
                // The run must go in before the group is popped, because format() reads the top of
                // the stack. In "{\b bold} plain" the word "bold" would otherwise lose its weight.
                flush();
                closeGroup();
                if (groups_.empty()) {
                    pos_ = in_.size(); // the document's group is closed: nothing follows
                }
                break;
            case '\\':
                control();
                break;
            case '\r':
            case '\n':
                break; // line ends in the file are not text
            case '\t':
                character('\t');
                break;
            default:
                character(c);
                break;
            }
        }
        // Matters for input that ends while a group is still open: its last run has not been
        // inserted yet.
        flush();
        cursor_.endEditBlock();
    }

private:
    // Calling back() on an empty vector is undefined, so a default state is pushed first. The
    // reference holds until the next push or pop.
    GroupState& state() {
        if (groups_.empty()) {
            groups_.emplace_back(); // text outside any group (malformed input)
        }
        return groups_.back();
    }

    void closeGroup() {
        if (groups_.empty()) {
            return;
        }
        // The destination is read before the pop, then compared with the parent's. The inner group
        // of "{\fonttbl{\f0 Arial;}}" has a font table parent and ends nothing here; only leaving
        // the whole table does.
        const Destination ended = groups_.back().destination;
        groups_.pop_back();
        const Destination parent = groups_.empty() ? Destination::Text : groups_.back().destination;
        if (ended == Destination::FontTable && parent != Destination::FontTable) {
            endFont(); // a table whose last entry lacks its ";"
        }
    }

    // A character of the current destination.
    void character(char c) {
        GroupState& s = state();
        switch (s.destination) {
        case Destination::Text:
            if (skip_ > 0) {
                --skip_;
                return;
            }
            pending_ += c;
            return;
        case Destination::FontTable:
            if (c == ';') {
                endFont();
            } else {
                font_name_ += c;
            }
            return;
        case Destination::ColourTable:
            // Only ";" counts, as the components arrive through controlWord(). With
            // "\colortbl;\red255;" the first ";" stores an invalid colour at index 0, the
            // automatic one, and the second stores (255, 0, 0) at index 1.
            if (c == ';') {
                colours_.push_back(colour_set_ ? colour_ : QColor());
                colour_ = QColor(0, 0, 0);
                colour_set_ = false;
            }
            return;
        case Destination::Skip:
            return;
        }
    }

    // Files the gathered name under the number set by \f. Text without a number is dropped, and a
    // repeated number overwrites the earlier entry.
    void endFont() {
        const QString name = decode(font_name_).trimmed();
        font_name_.clear();
        if (font_number_ < 0) {
            return;
        }
        FontEntry& f = fonts_[font_number_];
        f.name = name;
        f.hint = font_hint_;
        f.fixed_pitch = font_fixed_;
        font_number_ = -1;
        font_hint_ = QFont::AnyStyle;
        font_fixed_ = false;
    }

    // Parses what follows a backslash: a single symbol, or letters with an optional signed number
    // and one optional space. For "\fs20 Hi" the word is "fs", the parameter 20, the space is
    // swallowed and "Hi" remains as text.
    void control() {
        if (pos_ >= in_.size()) {
            return;
        }
        const char c = in_[pos_];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++pos_;
            symbol(c);
            return;
        }
        const size_t start = pos_;
        while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_]))) {
            ++pos_;
        }
        const std::string_view word = in_.substr(start, pos_ - start);
        bool has_param = false;
        long param = 0;
        bool negative = false;
        if (pos_ < in_.size() && in_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_]))) {
            has_param = true;
            // Digits past the limit are read but ignored. The value therefore stays at or below
            // 999999999, which fits an int even where long has 32 bits.
            if (param < 100000000) {
                param = param * 10 + (in_[pos_] - '0');
            }
            ++pos_;
        }
        if (negative) {
            param = -param;
        }
        if (pos_ < in_.size() && in_[pos_] == ' ') {
            ++pos_; // the space that ends a control word is not text
        }
        controlWord(word, has_param, static_cast<int>(param));
    }

    // A backslash followed by a character that is not a letter.
    void symbol(char c) {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            character(c);
            return;
        case '\'': {
            // Both hex digits must be present in the input. The byte joins the current run
            // undecoded, so \'c3\'a9 can still form one UTF-8 character in decode().
            if (pos_ + 2 <= in_.size() && std::isxdigit(static_cast<unsigned char>(in_[pos_])) &&
                std::isxdigit(static_cast<unsigned char>(in_[pos_ + 1]))) {
                const int value = std::stoi(std::string(in_.substr(pos_, 2)), nullptr, 16);
                pos_ += 2;
                character(static_cast<char>(value));
            }
            return;
        }
        case '~':
            insertChar(QChar(0x00a0)); // no-break space
            return;
        case '_':
            character('-');
            return;
        case '*':
            state().destination = Destination::Skip; // an optional destination we do not know
            return;
        case '\r':
        case '\n':
            paragraph(); // a backslash before a line end is \par
            return;
        default:
            return; // \- (optional hyphen), \| and the like: nothing to show
        }
    }

    void controlWord(std::string_view word, bool has_param, int param) {
        // Nothing below grows the group stack, so this reference survives the calls to flush().
        GroupState& s = state();
        // A toggle word switches on when bare or nonzero: \b and \b1 set bold, \b0 clears it.
        const bool on = !has_param || param != 0;
        if (s.destination == Destination::FontTable) {
            if (word == "f") {
                endFontIfNamed();
                font_number_ = param;
            } else if (word == "froman") {
                font_hint_ = QFont::Serif;
            } else if (word == "fswiss") {
                font_hint_ = QFont::SansSerif;
            } else if (word == "fmodern" || word == "fcourier") {
                // \fcourier is how the report writer names its fixed-pitch family.
                font_hint_ = QFont::TypeWriter;
            } else if (word == "fscript") {
                font_hint_ = QFont::Cursive;
            } else if (word == "fdecor") {
                font_hint_ = QFont::Decorative;
            } else if (word == "fprq") {
                font_fixed_ = param == 1;
            }
            return;
        }
        if (s.destination == Destination::ColourTable) {
            if (word == "red") {
                colour_.setRed(std::clamp(param, 0, 255));
                colour_set_ = true;
            } else if (word == "green") {
                colour_.setGreen(std::clamp(param, 0, 255));
                colour_set_ = true;
            } else if (word == "blue") {
                colour_.setBlue(std::clamp(param, 0, 255));
                colour_set_ = true;
            }
            return;
        }
        if (s.destination == Destination::Skip) {
            return;
        }
        if (word == "par") {
            paragraph();
        } else if (word == "line") {
            insertChar(QChar(QChar::LineSeparator));
        } else if (word == "tab") {
            character('\t');
        } else if (word == "plain") {
            // This flush, like those below, gives the text already gathered its old format before
            // the state changes.
            flush();
            s.font = default_font_;
            s.half_points = 24;
            s.bold = s.italic = s.underline = false;
            s.colour = 0;
        } else if (word == "f") {
            flush();
            s.font = param;
        } else if (word == "fs") {
            flush();
            // A missing, zero or negative size falls back to 24 half-points, so the point size set
            // later is always positive.
            s.half_points = has_param && param > 0 ? param : 24;
        } else if (word == "b") {
            flush();
            s.bold = on;
        } else if (word == "i") {
            flush();
            s.italic = on;
        } else if (word == "ul") {
            flush();
            s.underline = on;
        } else if (word == "ulnone") {
            flush();
            s.underline = false;
        } else if (word == "cf") {
            flush();
            s.colour = param;
        } else if (word == "deff") {
            default_font_ = param;
            s.font = param;
        } else if (word == "uc") {
            s.skip_after_u = std::max(0, param);
        } else if (word == "u") {
            // The parameter is a signed 16-bit number, so code units above 32767 arrive negative:
            // -3913 + 65536 = 61623.
            insertChar(QChar(static_cast<char16_t>(param < 0 ? param + 65536 : param)));
            skip_ = s.skip_after_u;
        } else if (word == "fonttbl") {
            // The destination lasts until this group closes, and nested groups inherit it by copy.
            // Once it is Skip, the early return above keeps inner words from switching it back.
            s.destination = Destination::FontTable;
        } else if (word == "colortbl") {
            s.destination = Destination::ColourTable;
        } else if (word == "stylesheet" || word == "info" || word == "pict" || word == "header" ||
                   word == "footer" || word == "object" || word == "listtable" ||
                   word == "listoverridetable" || word == "rsidtbl" || word == "generator" ||
                   word == "xmlnstbl") {
            s.destination = Destination::Skip;
        }
        // Any other word (\rtf1, \ansi, \deflang, \pard …) changes nothing we show.
    }

    // A second \f in a table without groups per font ends the previous entry.
    void endFontIfNamed() {
        if (font_number_ >= 0 && !font_name_.empty()) {
            endFont();
        }
    }

    void paragraph() {
        flush();
        skip_ = 0;
        cursor_.insertBlock();
    }

    static QString decode(const std::string& bytes) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        // The choice falls on the whole run: bytes C3 A9 read as one "é", whereas E9 followed by a
        // space is invalid UTF-8 and makes the entire run Latin-1.
        if (utf8.hasError()) {
            return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
        }
        return text;
    }

    QTextCharFormat format() {
        const GroupState& s = state();
        QTextCharFormat f;
        auto font = fonts_.find(s.font);
        if (font != fonts_.end()) {
            if (!font->second.name.isEmpty()) {
                f.setFontFamilies(QStringList{font->second.name});
            }
            f.setFontStyleHint(font->second.hint);
            f.setFontFixedPitch(font->second.fixed_pitch || font->second.hint == QFont::TypeWriter);
        }
        // Half-points allow sizes such as \fs21, which gives 10.5 points.
        f.setFontPointSize(s.half_points / 2.0);
        f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(s.italic);
        f.setFontUnderline(s.underline);
        // Index 0, an index beyond the table and an entry without components all leave the
        // foreground unset, so the viewer's own text colour shows.
        if (s.colour > 0 && static_cast<size_t>(s.colour) < colours_.size() &&
            colours_[static_cast<size_t>(s.colour)].isValid()) {
            f.setForeground(colours_[static_cast<size_t>(s.colour)]);
        }
        return f;
    }

    // Inserts the text gathered so far with the current group's format.
    void flush() {
        if (pending_.empty()) {
            return;
        }
        cursor_.insertText(decode(pending_), format());
        pending_.clear();
    }

    void insertChar(QChar c) {
        // Special characters bypass pending_, so the destination test of character() is repeated
        // here.
        if (state().destination != Destination::Text) {
            return;
        }
        // Earlier text goes in first; otherwise the special character would land ahead of it.
        flush();
        cursor_.insertText(QString(c), format());
    }

    std::string_view in_;
    size_t pos_ = 0;
    QTextDocument* doc_;
    QTextCursor cursor_;
    std::vector<GroupState> groups_;
    std::string pending_; // bytes of the current run
    int skip_ = 0;        // stand-in characters still to drop after \u
    int default_font_ = -1;

    std::map<int, FontEntry> fonts_;
    // The entry being read; -1 while no \f is waiting for its name.
    int font_number_ = -1;
    std::string font_name_;
    QFont::StyleHint font_hint_ = QFont::AnyStyle;
    bool font_fixed_ = false;

    std::vector<QColor> colours_;
    QColor colour_{0, 0, 0};
    bool colour_set_ = false;
};

} // namespace

// The document must not be null, as it is used on both paths. True means only that the signature
// matched: truncated input also returns true, with the text read up to its end.
bool rtf_read(std::string_view rtf, QTextDocument* document) {
    if (rtf.substr(0, 5) != "{\\rtf") {
        document->clear();
        return false;
    }
    Reader(rtf, document).run();
    return true;
}
