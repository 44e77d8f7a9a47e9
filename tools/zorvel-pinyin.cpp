// zorvel-pinyin: reads names one a line (UTF-8, from the files named or from
// standard input) and prints each name, a tab and its proposed pinyin
// initials, one line out for every line in, for bulk work on a supplier's
// catalogue before it is pasted into the drug dictionary.
#include "pinyin/Pinyin.h"

#include <QString>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

void convert(std::istream& in)
{
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) // a byte-order mark
            line.erase(0, 3);
        first = false;
        const QString name = QString::fromStdString(line).trimmed();
        std::cout << name.toStdString() << '\t' << zorvel::pinyin::initials(name).toStdString() << '\n';
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    if (argc > 1 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
        std::cout << "usage: zorvel-pinyin [file ...]\n"
                     "Prints every name read (one a line, UTF-8; standard input without files),\n"
                     "a tab and its proposed pinyin initials.\n";
        return 0;
    }
    if (argc == 1) {
        convert(std::cin);
        return 0;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::cerr << "zorvel-pinyin: cannot read " << argv[i] << '\n';
            status = 1;
            continue;
        }
        convert(in);
    }
    return status;
}
