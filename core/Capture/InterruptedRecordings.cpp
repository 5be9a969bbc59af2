// Salvaging interrupted recordings: the lock that tells a dead writer from a living one, and a
// copy of the whole packets into a movie of the usual kind.
#include "Capture/InterruptedRecordings.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <string>
#include <system_error>

#include "Base/FolderOps.h"
#include "Base/OwnedDescriptor.h"
#include "Base/WriteAtomically.h"
#include "Media/DescriptorOutput.h"
#include "Media/FFmpegError.h"
#include "Media/FFmpegPointers.h"

namespace zoetra::InterruptedRecordings {

namespace {

constexpr char partialTail[] = ".partial.mov";

// The movie's name a partial file was written for: ".<name>.partial.mov", or with a fresh part
// ".<name>.<id>.partial.mov"; empty for anything else.
QString movieNameOf(const QString& partial) {
  if (!partial.startsWith(QLatin1Char('.')) || !partial.endsWith(QLatin1String(partialTail))) return {};
  QString name = partial.mid(1, partial.size() - 1 - qsizetype(sizeof partialTail - 1));
  const qsizetype movie = name.lastIndexOf(QLatin1String(".mov"));
  if (movie <= 0) return {};
  return name.left(movie + 4);
}

// "<base>.mov", else "<base> 2.mov" and onwards: the first name nothing has.
QString freeName(const QString& folder, const QString& name) {
  const QString base = name.chopped(4);
  for (int number = 1;; ++number) {
    const QString path =
        folders::joined(folder, (number == 1 ? base : QStringLiteral("%1 %2").arg(base).arg(number)) +
                                    QStringLiteral(".mov"));
    if (!folders::exists(path)) return path;
  }
}

// Copies the whole packets of the movie open at `fd` into `movie`; false when there are none.
// Throws std::system_error when the copy cannot be written.
bool copyWholePackets(int fd, const QString& movie) {
  // The file is read through the descriptor this process locked, whatever its name points at now.
  const std::string source = "/proc/self/fd/" + std::to_string(fd);
  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, source.c_str(), nullptr, nullptr) < 0) return false;
  std::unique_ptr<AVFormatContext, FFmpegCloseInput> input(opened);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return false;
  const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video < 0) return false;
  const AVStream& from = *input->streams[video];

  PartialFile file(movie, QStringLiteral(".mov"));
  // Its own partial file is no interrupted recording to a launch that looks meanwhile.
  ::flock(file.descriptor(), LOCK_EX | LOCK_NB);
  AVFormatContext* made = nullptr;
  throwIfFFmpegFailed(
      avformat_alloc_output_context2(&made, nullptr, "mov", QFile::encodeName(file.path()).constData()),
      "making the muxer");
  std::unique_ptr<AVFormatContext, FFmpegCloseOutput> output(made);
  AVStream* to = avformat_new_stream(output.get(), nullptr);
  if (!to) throw std::system_error(std::make_error_code(std::errc::not_enough_memory));
  throwIfFFmpegFailed(avcodec_parameters_copy(to->codecpar, from.codecpar), "describing the stream");
  to->codecpar->codec_tag = 0;
  to->time_base = from.time_base;
  attachDescriptorOutput(*output, file.descriptor());
  AVDictionary* options = nullptr;
  av_dict_set(&options, "video_track_timescale", std::to_string(from.time_base.den).c_str(), 0);
  const int header = avformat_write_header(output.get(), &options);
  av_dict_free(&options);
  throwIfFFmpegFailed(header, "starting the file");

  std::unique_ptr<AVPacket, FFmpegFree> packet(av_packet_alloc());
  if (!packet) throw std::system_error(std::make_error_code(std::errc::not_enough_memory));
  int copied = 0;
  // The last fragment may be cut off: a packet read short is where the movie ends.
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    const bool whole = !(packet->flags & AV_PKT_FLAG_CORRUPT);
    if (whole && packet->stream_index == video) {
      av_packet_rescale_ts(packet.get(), from.time_base, to->time_base);
      packet->stream_index = to->index;
      packet->pos = -1;
      throwIfFFmpegFailed(av_interleaved_write_frame(output.get(), packet.get()), "writing the file");
      ++copied;
    }
    av_packet_unref(packet.get());
    if (!whole) break;
  }
  if (copied == 0) return false;
  throwIfFFmpegFailed(av_write_trailer(output.get()), "finishing the file");
  throwIfFFmpegFailed(closeDescriptorOutput(*output), "closing the file");
  // A movie that took the name meanwhile stays; the partial file waits for a later launch.
  if (!file.commitIfAbsent()) throw std::system_error(std::make_error_code(std::errc::file_exists));
  return true;
}

}  // namespace

QList<QUrl> salvage(const QString& folder) {
  QList<QUrl> movies;
  for (const QString& entry : folders::allEntries(folder)) {
    const QString name = movieNameOf(entry);
    if (name.isEmpty()) continue;
    const QString partial = folders::joined(folder, entry);
    OwnedDescriptor fd(::open(QFile::encodeName(partial).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid())
      continue;
    // A living writer holds its lock; and of two launches only one salvages.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    try {
      const QString movie = freeName(folder, name);
      if (copyWholePackets(fd.get(), movie)) movies << QUrl::fromLocalFile(movie);
    } catch (const std::system_error&) {
      // Not copied this time (a full disk): the partial file stays for a later launch.
      continue;
    }
    ::unlink(QFile::encodeName(partial).constData());
  }
  std::sort(movies.begin(), movies.end(), [](const QUrl& a, const QUrl& b) { return a.path() < b.path(); });
  return movies;
}

}  // namespace zoetra::InterruptedRecordings
