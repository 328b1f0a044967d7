/*
 * Captures what a writer function prints by way of an unnamed temporary file, and splits text into
 * lines.
 */
#include "support/text_file.h"

namespace cyc_test {

std::string capture_text(void (*write)(FILE* file)) {
    FILE* file = std::tmpfile();
    if (!file) return "(no temporary file)";
    write(file);
    std::string text;
    std::rewind(file);
    // The int keeps a 0xFF byte distinct from EOF.
    for (int ch; (ch = std::fgetc(file)) != EOF;) text += char(ch);
    std::fclose(file);
    return text;
}

std::vector<std::string> lines_from(const std::string& text, size_t first) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t n = 0; at < text.size(); n++) {
        size_t end = text.find('\n', at);
        if (n >= first) out.push_back(text.substr(at, end - at));
        // A final newline adds no empty line: "a\nb\n" gives two.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

}  // namespace cyc_test
