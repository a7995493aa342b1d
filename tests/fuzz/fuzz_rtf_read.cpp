// libFuzzer target: any bytes given to the report viewer's RTF reader. It never fails on them,
// and what it reads is a document whose text can be taken.
#include "gui/rtf_reader.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_rtf_read";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv); // fonts and text layout need it; lives for the run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QTextDocument doc;
    rtf_read(std::string_view(reinterpret_cast<const char*>(data), size), &doc);
    (void)doc.toPlainText();
    return 0;
}
