// FrameDumper: the export renderer's readback appended frame by frame.
#include "Diagnostics/FrameDumper.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "Engine/EngineProject.h"
#include "Export/FrameRenderer.h"
#include "Render/Compositor.h"

namespace zoetra::FrameDumper {

namespace {

struct FileCloser {
  // A failure to close is not reported: the frames are written and flushed by then or not at all.
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

int64_t dump(const EngineProject& project, const ExportSourceInfo& source, const QString& path) {
  FrameRenderer renderer(project.save(), {{0, source}});
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(QFile::encodeName(path).constData(), "wb"));
  if (!file) throw std::system_error(errno, std::generic_category(), "cannot open the frame dump");
  int64_t written = 0;
  for (const ZtOutputFrame& frame : project.outputFrames()) {
    if (frame.flags & ZT_FRAME_DROPPED) continue;
    renderer.render(frame.time);
    const FrameReadback& readback = renderer.readback();
    const size_t bytes = size_t(readback.height()) * size_t(readback.bytesPerRow());
    if (std::fwrite(readback.bytes(), 1, bytes, file.get()) != bytes || std::fflush(file.get()) != 0)
      throw std::system_error(errno ? errno : EIO, std::generic_category(), "cannot write the frame dump");
    ++written;
  }
  return written;
}

}  // namespace zoetra::FrameDumper
