// Logs read other than from a plain file: compressed logs (gzip, xz, zstd, bzip2) listed and
// scrolled, and standard input piped in as fast as a writer can.
#include "follow/ListingRows.h"
#include "scenarios.h"

#include "core/FmSkarvel.h"
#include "follow/DisplayStep.h"
#include "platform/InputSpool.h"
#include "textlist/LogView.h"
#include "highlight/HighlightRules.h"
#include "unpack/UnpackedFile.h"

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace bench {

void benchCompressed(const Options& o, const std::string& log)
{
    // The first lines of the log, up to --compressed-mb, compressed by each tool once (kept in
    // --dir for later runs).
    const std::string plain = log + ".first-" + std::to_string(o.compressedMb) + "mb";
    QByteArray out;
    struct stat st {};
    if (::stat(plain.c_str(), &st) != 0)
        runShell(QString("head -c %1 '%2' > '%3.part' && mv '%3.part' '%3'")
                     .arg(o.compressedMb * 1000 * 1000 / o.lineLength * o.lineLength).arg(QString::fromStdString(log), QString::fromStdString(plain)),
                 out);
    struct Tool {
        const char* name;
        const char* pack;
        const char* cat;
        const char* ext;
    };
    const Tool tools[] = {{"gzip", "gzip -c", "zcat", "gz"},
                          {"xz", "xz -c -T1", "xzcat", "xz"},
                          {"zstd", "zstd -q -c", "zstdcat", "zst"},
                          {"bzip2", "bzip2 -c", "bzcat", "bz2"}};
    for (const Tool& tool : tools) {
        const QString packed = QString::fromStdString(plain) + "." + tool.ext;
        if (::stat(packed.toLocal8Bit().constData(), &st) != 0)
            runShell(QString("%1 '%2' > '%3.part' && mv '%3.part' '%3'").arg(tool.pack, QString::fromStdString(plain), packed),
                     out);
        const double baseline = runShell(QString("%1 '%2' | wc -l").arg(tool.cat, packed), out);
        const long long lfs = out.toLongLong();

        double open = 1e9;
        for (int round = 0; round < 2; ++round) {
            follow::Listing listListing;
            follow::ListingRows listRows(&listListing);
            textlist::LogView list(&listRows);
            list.resize(598, 429);
            highlight::LineHighlighter rules;
            rules.setRules(highlight::defaultHighlightRules());
            list.setLineColours(&rules);
            follow::ReadState state;
            QImage image(598, 429, QImage::Format_RGB32);
            const auto start = Clock::now();
            follow::printFileStrings(packed.toStdString(), state, listListing, platform::Encoding::Ansi);
            waitIndexed(listListing); // listed on a worker
            list.viewport()->render(&image);
            open = std::min(open, seconds(start));
            // wc -l counts LFs: an open last line is one more line.
            if (list.lineCount() != lfs + (listListing.lines().index().lastLineOpen() ? 1 : 0))
                std::printf("!! listed %lld lines of %s, %s gives %lld\n", static_cast<long long>(list.lineCount()),
                            tool.ext, tool.cat, lfs);
            if (round == 0)
                continue;
            const std::string cat = std::string("compressed ") + tool.name + ": ";
            row((cat + tool.cat + " | wc -l (baseline)").c_str(), "s", baseline, "", 0);
            row((cat + "listing to painted").c_str(), "s", open, "baseline", baseline);
            const auto* unpacked = dynamic_cast<const unpack::UnpackedFile*>(listListing.lines().file().get());
            const double gb = static_cast<double>(listListing.lines().end()) / 1e9;
            if (unpacked)
                row((cat + "restart points, MB per GB").c_str(), "MB", unpacked->restartBytes() / 1e6 / gb, "", 0);
            std::mt19937_64 random(1);
            std::vector<double> paints;
            for (int j = 0; j < std::min(o.jumps, 100); ++j) {
                list.scrollToLine(static_cast<std::int64_t>(random() % static_cast<unsigned long long>(list.lineCount())));
                const auto t = Clock::now();
                list.viewport()->render(&image);
                paints.push_back(seconds(t) * 1000);
            }
            std::sort(paints.begin(), paints.end());
            row((cat + "random jump, median paint").c_str(), "ms", paints[paints.size() / 2], "", 0);
            row((cat + "random jump, maximum paint").c_str(), "ms", paints.back(), "", 0);
        }
    }
}

namespace {

// Writes the file into fd in 1 MiB blocks, as fast as the reader takes them, then closes fd.

std::thread pipeWriter(const std::string& log, int fd, double& secondsTaken)
{
    return std::thread([log, fd, &secondsTaken] {
        const auto start = Clock::now();
        const int in = ::open(log.c_str(), O_RDONLY);
        std::vector<char> buffer(1 << 20);
        ssize_t n;
        while ((n = ::read(in, buffer.data(), buffer.size())) > 0)
            for (ssize_t done = 0; done < n;) {
                const ssize_t put = ::write(fd, buffer.data() + done, static_cast<std::size_t>(n - done));
                if (put <= 0)
                    return;
                done += put;
            }
        ::close(in);
        ::close(fd);
        secondsTaken = seconds(start);
    });
}

} // namespace

void benchInput(const Options& o, const std::string& log)
{
    struct stat st {};
    ::stat(log.c_str(), &st);
    const double mb = st.st_size / 1e6;
    long long lfs = 0;
    readAndCount(log, lfs); // the log in the page cache for every writer below

    // Baseline: the fastest reader, which drops what it reads.
    int ends[2];
    ::pipe(ends);
    double dropped = 0;
    std::thread writer = pipeWriter(log, ends[1], dropped);
    std::vector<char> buffer(1 << 20);
    while (::read(ends[0], buffer.data(), buffer.size()) > 0) {
    }
    writer.join();
    ::close(ends[0]);
    const double baseline = mb / dropped;
    row("input: pipe to a reader that drops it", "MB/s", baseline, "", 0);

    // The window's thread does nothing (a long handler) while the writer writes.
    ::pipe(ends);
    double blocked = 0;
    {
        platform::InputSpool spool(ends[0], {o.dir});
        writer = pipeWriter(log, ends[1], blocked);
        writer.join();
        while (!spool.ended())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (spool.size() != st.st_size)
            std::printf("!! spooled %lld bytes of %lld\n", static_cast<long long>(spool.size()),
                        static_cast<long long>(st.st_size));
    }
    row("input: into the spool, window thread blocked", "MB/s", mb / blocked, "dropped", baseline);

    // The window follows it from the start at 10 / 10 ms while it arrives.
    ::pipe(ends);
    double followed = 0;
    auto window = watchingWindow(o, log);
    window->openInput(std::make_unique<platform::InputSpool>(ends[0], std::vector<std::string>{o.dir}));
    writer = pipeWriter(log, ends[1], followed);
    const auto start = Clock::now();
    // The notice comes once the input has ended and all of it is listed.
    while (window->MFileList->notice().isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double listed = seconds(start);
    writer.join();
    row("input: into the spool, window following", "MB/s", mb / followed, "dropped", baseline);
    row("input: all of it listed after", "s", listed, "writer's time", followed);
    if (window->MFileList->lineCount() != lfs)
        std::printf("!! listed %lld lines of %lld\n", static_cast<long long>(window->MFileList->lineCount()), lfs);
}

} // namespace bench
