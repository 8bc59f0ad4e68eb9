// Writes the sample feed of made-up races into a folder: make_sample_feed FOLDER
#include "support/samplefeed.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_feed FOLDER\n");
        return 2;
    }
    long n = write_sample_feed(argv[1]);
    std::printf("%ld records\n", n);
    return 0;
}
