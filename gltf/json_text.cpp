#include "gltf/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace ovo::gltf {

namespace {

class JsonTextWriter {
public:
    JsonTextWriter(std::string& out, JsonLayout layout, const JsonTextSink* sink)
        : out_(out),
          indented_(layout != JsonLayout::compact),
          lineEnd_(layout == JsonLayout::indentedCrLf ? "\r\n" : "\n"),
          sink_(sink)
    {
        if (sink_) out_.reserve(kPiece + kPiece / 8);
    }

    // Hands what is held to the sink; true without one.
    bool flush() {
        if (!sink_ || out_.empty() || refused_) return !refused_;
        refused_ = !(*sink_)(out_.data(), out_.size());
        out_.clear();
        return !refused_;
    }

    // Depth 0 is the document itself, which ends with a line end when indented.
    void value(const picojson::value& v, int depth) {
        if (v.is<std::string>()) {
            string(v.get<std::string>());
        } else if (v.is<picojson::array>()) {
            const picojson::array& elements = v.get<picojson::array>();
            out_ += '[';
            for (size_t i = 0; i < elements.size(); ++i) {
                if (i > 0) out_ += ',';
                if (sink_ && out_.size() >= kPiece && !flush()) return;
                newLine(depth + 1);
                value(elements[i], depth + 1);
            }
            if (!elements.empty()) newLine(depth);
            out_ += ']';
        } else if (v.is<picojson::object>()) {
            const picojson::object& members = v.get<picojson::object>();
            out_ += '{';
            bool first = true;
            for (const auto& [key, member] : members) {
                if (!first) out_ += ',';
                first = false;
                if (sink_ && out_.size() >= kPiece && !flush()) return;
                newLine(depth + 1);
                string(key);
                out_ += ':';
                if (indented_) out_ += ' ';
                value(member, depth + 1);
            }
            if (!members.empty()) newLine(depth);
            out_ += '}';
        } else if (v.is<std::int64_t>()) {
            // Checked before the double, which an integer also counts as (and reading it as one
            // would turn it into one).
            char text[24];
            out_.append(text, std::to_chars(text, text + sizeof text, v.get<std::int64_t>()).ptr);
        } else if (v.is<double>()) {
            number(v.get<double>());
        } else if (v.is<bool>()) {
            out_ += v.get<bool>() ? "true" : "false";
        } else {
            out_ += "null";
        }
        if (depth == 0 && indented_) out_ += lineEnd_;
    }

private:
    void newLine(int depth) {
        if (!indented_) return;
        out_ += lineEnd_;
        out_.append(static_cast<size_t>(depth) * 2, ' ');
    }

    void number(double n) {
        char text[32];
        double whole;
        // The two forms picojson prints: "%.f" for whole numbers a double holds exactly, "%.17g"
        // otherwise. to_chars with a precision gives what printf gives for the same conversion; a
        // whole number (most of a document: indices, counts, offsets) is written as the integer
        // it is, which is the same text, found faster. Only negative zero keeps its sign that way.
        if (std::fabs(n) < 9007199254740992.0 && std::modf(n, &whole) == 0) {
            if (n == 0 && std::signbit(n)) {
                out_ += "-0";
                return;
            }
            out_.append(text, std::to_chars(text, text + sizeof text, static_cast<std::int64_t>(n)).ptr);
            return;
        }
        out_.append(text, std::to_chars(text, text + sizeof text, n, std::chars_format::general, 17).ptr);
    }

    void string(const std::string& s) {
        out_ += '"';
        size_t plainFrom = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c != '"' && c != '\\' && c != '/' && c != 0x7f) continue;
            out_.append(s, plainFrom, i - plainFrom);
            plainFrom = i + 1;
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '/': out_ += "\\/"; break;
            case '\b': out_ += "\\b"; break;
            case '\f': out_ += "\\f"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default: {
                static const char kHex[] = "0123456789abcdef";
                const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                out_.append(escape, sizeof escape);
            }
            }
        }
        out_.append(s, plainFrom, s.size() - plainFrom);
        out_ += '"';
    }

    static constexpr size_t kPiece = size_t{1} << 20;

    std::string& out_;
    const bool indented_;
    const char* const lineEnd_;
    const JsonTextSink* const sink_;
    bool refused_ = false;
};

}  // namespace

std::string jsonText(const picojson::value& value, JsonLayout layout) {
    std::string text;
    JsonTextWriter(text, layout, nullptr).value(value, 0);
    return text;
}

bool writeJsonText(const picojson::value& value, JsonLayout layout, const JsonTextSink& sink) {
    std::string piece;
    JsonTextWriter writer(piece, layout, &sink);
    writer.value(value, 0);
    return writer.flush();
}

}  // namespace ovo::gltf
