#include "support/text_file.h"

namespace cyc_test {

std::string capture_text(void (*write)(FILE* file)) {
    FILE* file = std::tmpfile();
    if (!file) return "(no temporary file)";
    write(file);
    std::string text;
    std::rewind(file);
    for (int ch; (ch = std::fgetc(file)) != EOF;) text += char(ch);
    std::fclose(file);
    return text;
}

}  // namespace cyc_test
