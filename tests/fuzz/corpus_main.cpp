// Runs a fuzz target over files instead of libFuzzer's generated inputs:
// every file named, and every file inside every folder named.
#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdio>

// Feeds each file named on the command line, and each file found under each named folder and its
// subfolders, to the fuzz target once. main walks the arguments and counts the inputs, while run
// reads one whole file into memory and hands its bytes to LLVMFuzzerTestOneInput. The first file
// that cannot be opened ends the run with status 1.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

static bool run(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return false;
    }
    // The whole file goes to the target as one input; an empty file is still passed, with size 0.
    const QByteArray bytes = file.readAll();
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
    return true;
}

int main(int argc, char *argv[])
{
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(arg).isDir()) {
            QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                if (!run(it.next()))
                    return 1;
                ++files;
            }
        } else {
            if (!run(arg))
                return 1;
            ++files;
        }
    }
    // No arguments, or only folders holding no files, count as a failure, so an empty corpus
    // cannot pass unnoticed.
    if (files == 0) {
        std::fputs("no input file\n", stderr);
        return 1;
    }
    std::printf("%d inputs, no fault\n", files);
    return 0;
}
