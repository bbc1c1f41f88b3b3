/*
 * Writes 16-bit samples into a pending file, as WAV through libsndfile or by the raw44 writer. For
 * WAV, libsndfile calls back into the sink functions, which work on the pending file's descriptor
 * and keep the first write error for the message. Errors of the outfile layer are rethrown as this
 * namespace's error.
 */
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "audio/audio.h"
#include "outfile/outfile.h"
#include "samples/raw44.h"

namespace vesk::audio {
namespace {

// libsndfile writes through these, on the temporary file's descriptor, so
// that a failing write is reported with the system's reason.
struct sink {
  int fd;
  int err = 0;  // the first error's errno
};

sf_count_t sinklength(void* u) {
  struct stat st {};
  return fstat(static_cast<sink*>(u)->fd, &st) == 0 ? st.st_size : -1;
}

sf_count_t sinkseek(sf_count_t at, int whence, void* u) {
  return lseek(static_cast<sink*>(u)->fd, at, whence);
}

sf_count_t sinkread(void* p, sf_count_t n, void* u) {
  const ssize_t r = read(static_cast<sink*>(u)->fd, p, static_cast<std::size_t>(n));
  return r < 0 ? 0 : r;
}

// Goes on after a partial or interrupted write; on a real error it returns the short count, which
// tells libsndfile of the failure.
sf_count_t sinkwrite(const void* p, sf_count_t n, void* u) {
  sink& s = *static_cast<sink*>(u);
  const char* c = static_cast<const char*>(p);
  sf_count_t done = 0;
  while (done < n) {
    const ssize_t w = write(s.fd, c + done, static_cast<std::size_t>(n - done));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      // Later writes, such as those made while closing, must not replace the errno of the first
      // failure.
      if (s.err == 0) s.err = errno;
      break;
    }
    done += w;
  }
  return done;
}

sf_count_t sinktell(void* u) {
  return lseek(static_cast<sink*>(u)->fd, 0, SEEK_CUR);
}

void writewav(outfile::pending& f, std::span<const std::int16_t> samples) {
  SF_INFO info{};
  info.samplerate = samplerate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  sink s{f.fd()};
  SF_VIRTUAL_IO io{sinklength, sinkseek, sinkread, sinkwrite, sinktell};
  SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &s);
  auto fail = [&](const std::string& why) {
    throw error(f.path() + ": cannot write: " + (s.err != 0 ? std::strerror(s.err) : why));
  };
  if (sf == nullptr) fail(sf_strerror(nullptr));
  const auto n = static_cast<sf_count_t>(samples.size());
  const sf_count_t w = sf_write_short(sf, samples.data(), n);
  // The reason is copied before sf_close, which frees the handle it is read from.
  const std::string why = w == n ? "" : sf_strerror(sf);
  const bool closed = sf_close(sf) == 0;
  if (!why.empty()) fail(why);
  // Closing can still write, to bring the header up to date, so errors are checked again after it.
  if (!closed || s.err != 0) fail("libsndfile could not finish the file");
}

}  // namespace

// Each format's writer, chosen here: WAV by libsndfile, raw44 by the one
// writer of vesksim's layout (which vesksim's files use too).
void writefile(outfile::pending& file, std::span<const std::int16_t> samples, format fmt) {
  try {
    if (fmt == format::wav)
      writewav(file, samples);
    else
      vesk::samples::writeraw44(file, samples);
  } catch (const outfile::error& e) {
    throw error(e.what());
  }
}

void writefile(const std::string& path, std::span<const std::int16_t> samples, format fmt) {
  try {
    outfile::pending f(path);
    writefile(f, samples, fmt);
    // Reached only when the samples were written without an exception, so a failed write is never
    // committed.
    f.commit();
  } catch (const outfile::error& e) {
    throw error(e.what());
  }
}

}  // namespace vesk::audio
