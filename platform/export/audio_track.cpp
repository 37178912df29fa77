// The audio file's samples go through the decoder and the resampler into a queue of 48 kHz
// stereo, from which the encoder takes its frames: only the last frame of the track may be short.
// The decoding and encoding run on a thread of their own, beside the pictures' encoders, and
// the packets go to the file from the thread that writes the pictures'.
#include "platform/export/audio_track.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "platform/media/media_owners.h"

namespace exporter {

namespace {

constexpr int kSampleRate = 48000;
constexpr int64_t kFadeSamples = kSampleRate;  // the fade-out at the end lasts one second
constexpr int64_t kAacBitRate = 192000;
constexpr int64_t kOpusBitRate = 160000;
// How far the sound may fall behind the pictures written before they wait for it, well inside
// the ten seconds the muxer interleaves over.
constexpr int64_t kMostLagSamples = 4 * kSampleRate;

using media::AvErrorText;

struct InputFree {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct ResamplerFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoFree {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

int64_t NsToSamples(int64_t ns) { return av_rescale(ns, kSampleRate, 1'000'000'000); }

}  // namespace

struct AudioTrack::State {
  std::string path;
  bool loop = false;
  std::unique_ptr<AVFormatContext, InputFree> input;
  int index = -1;  // of the audio stream in the input
  media::Codec decoder, encoder;
  std::unique_ptr<SwrContext, ResamplerFree> resampler;
  AVChannelLayout resampled_from{};
  int resampled_format = -1, resampled_rate = 0;
  std::unique_ptr<AVAudioFifo, FifoFree> queue;
  media::Frame decoded, encoded;
  media::Packet in_packet, out_packet;
  AVFormatContext* output = nullptr;  // not owned
  AVStream* stream = nullptr;         // owned by output
  bool draining = false;              // the decoder has had the file's last packet
  bool ended = false;                 // nothing more comes from the file
  bool closed = false;                // the encoder has had its last frame
  bool pass_had_sound = false;
  int64_t sent = 0;  // samples given to the encoder

  // Between the writing thread and the encoding one, under the mutex.
  std::thread worker;
  std::mutex mutex;
  std::condition_variable more, progress;
  int64_t limit = 0;         // samples that may be encoded without the fade
  int64_t end = -1;          // the output's end in samples, once known
  int64_t samples_done = 0;  // given to the encoder
  bool exhausted = false;    // the track ended before the output
  bool finished = false;     // the encoder has given its last packet, or failed
  bool stopping = false;
  std::deque<media::Packet> ready;  // encoded, for the file
  std::string failure;
};

AudioTrack::AudioTrack(std::unique_ptr<State> state) : state_(std::move(state)) {}
AudioTrack::~AudioTrack() {
  State& s = *state_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.stopping = true;
  }
  s.more.notify_all();
  if (s.worker.joinable()) s.worker.join();
}

namespace {
void Work(AudioTrack::State& s);
}

std::unique_ptr<AudioTrack> AudioTrack::Open(const std::string& path, bool loop, std::string* error) {
  auto s = std::make_unique<State>();
  s->path = path;
  s->loop = loop;
  AVFormatContext* input = nullptr;
  int r = avformat_open_input(&input, path.c_str(), nullptr, nullptr);
  if (r < 0) {
    *error = path + ": cannot read it as audio: " + AvErrorText(r);
    return nullptr;
  }
  s->input.reset(input);
  if ((r = avformat_find_stream_info(input, nullptr)) < 0) {
    *error = path + ": cannot read it as audio: " + AvErrorText(r);
    return nullptr;
  }
  const AVCodec* codec = nullptr;
  s->index = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (s->index < 0 || !codec) {
    *error = path + (s->index == AVERROR_DECODER_NOT_FOUND ? ": FFmpeg has no decoder for its audio"
                                                           : ": holds no audio stream");
    return nullptr;
  }
  s->decoder.reset(avcodec_alloc_context3(codec));
  s->decoded.reset(av_frame_alloc());
  s->encoded.reset(av_frame_alloc());
  s->in_packet.reset(av_packet_alloc());
  s->out_packet.reset(av_packet_alloc());
  if (!s->decoder || !s->decoded || !s->encoded || !s->in_packet || !s->out_packet) {
    *error = "out of memory";
    return nullptr;
  }
  if ((r = avcodec_parameters_to_context(s->decoder.get(), input->streams[s->index]->codecpar)) < 0 ||
      (r = avcodec_open2(s->decoder.get(), codec, nullptr)) < 0) {
    *error = path + ": cannot decode its audio: " + AvErrorText(r);
    return nullptr;
  }
  return std::unique_ptr<AudioTrack>(new AudioTrack(std::move(s)));
}

bool AudioTrack::AddStream(AVFormatContext* output, Format format, std::string* error) {
  State& s = *state_;
  bool aac = format == Format::Mp4;
  const char* name = aac ? "aac" : "libopus";
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (!codec) {
    *error = std::string("FFmpeg has no encoder ") + name;
    return false;
  }
  s.encoder.reset(avcodec_alloc_context3(codec));
  s.queue.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, kSampleRate));
  s.stream = avformat_new_stream(output, nullptr);
  if (!s.encoder || !s.queue || !s.stream) {
    *error = "out of memory";
    return false;
  }
  AVCodecContext* e = s.encoder.get();
  e->sample_rate = kSampleRate;
  e->sample_fmt = aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT;
  av_channel_layout_default(&e->ch_layout, 2);
  e->bit_rate = aac ? kAacBitRate : kOpusBitRate;
  e->time_base = AVRational{1, kSampleRate};
  if (output->oformat->flags & AVFMT_GLOBALHEADER) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int r = avcodec_open2(e, codec, nullptr);
  if (r < 0 || (r = avcodec_parameters_from_context(s.stream->codecpar, e)) < 0) {
    *error = std::string("cannot start the encoder ") + name + ": " + AvErrorText(r);
    return false;
  }
  s.stream->time_base = e->time_base;
  s.output = output;
  s.worker = std::thread(Work, std::ref(s));
  return true;
}

namespace {

// The resampler for frames like this one, made again when the file's format changes.
bool ResampleFrom(AudioTrack::State& s, const AVFrame* f, std::string* error) {
  AVChannelLayout from{};
  if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&from, f->ch_layout.nb_channels);
  else
    av_channel_layout_copy(&from, &f->ch_layout);
  bool same = s.resampler && av_channel_layout_compare(&from, &s.resampled_from) == 0 &&
              s.resampled_format == f->format && s.resampled_rate == f->sample_rate;
  if (same) {
    av_channel_layout_uninit(&from);
    return true;
  }
  AVChannelLayout stereo{};
  av_channel_layout_default(&stereo, 2);
  SwrContext* swr = nullptr;
  int r = swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLTP, kSampleRate, &from, AVSampleFormat(f->format),
                              f->sample_rate, 0, nullptr);
  s.resampler.reset(swr);
  if (r >= 0) r = swr_init(swr);
  av_channel_layout_uninit(&s.resampled_from);
  s.resampled_from = from;
  s.resampled_format = f->format;
  s.resampled_rate = f->sample_rate;
  if (r < 0) {
    *error = s.path + ": cannot resample its audio: " + AvErrorText(r);
    return false;
  }
  return true;
}

// Resamples a decoded frame into the queue; a null frame takes out what the resampler holds.
bool Queue(AudioTrack::State& s, const AVFrame* f, std::string* error) {
  if (f && !ResampleFrom(s, f, error)) return false;
  if (!s.resampler) return true;
  int room = swr_get_out_samples(s.resampler.get(), f ? f->nb_samples : 0);
  if (room <= 0) return true;
  std::vector<float> left(static_cast<size_t>(room)), right(static_cast<size_t>(room));
  uint8_t* planes[2] = {reinterpret_cast<uint8_t*>(left.data()), reinterpret_cast<uint8_t*>(right.data())};
  int n = swr_convert(s.resampler.get(), planes, room, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                      f ? f->nb_samples : 0);
  if (n < 0) {
    *error = s.path + ": cannot resample its audio: " + AvErrorText(n);
    return false;
  }
  if (n > 0 && av_audio_fifo_write(s.queue.get(), reinterpret_cast<void**>(planes), n) < n) {
    *error = "out of memory";
    return false;
  }
  return true;
}

// At the end of the file: back to its start when it loops (and gave sound the last time),
// otherwise the resampler's last samples.
bool EndOfFile(AudioTrack::State& s, std::string* error) {
  bool again = s.loop && s.pass_had_sound &&
               avformat_seek_file(s.input.get(), -1, INT64_MIN,
                                  s.input->start_time == AV_NOPTS_VALUE ? 0 : s.input->start_time, INT64_MAX, 0) >= 0;
  if (again) {
    avcodec_flush_buffers(s.decoder.get());
    s.draining = false;
    s.pass_had_sound = false;
    return true;
  }
  s.ended = true;
  return Queue(s, nullptr, error);
}

// Decodes until the queue holds `want` samples or the file gives no more.
bool Fill(AudioTrack::State& s, int want, std::string* error) {
  while (av_audio_fifo_size(s.queue.get()) < want && !s.ended) {
    int r = avcodec_receive_frame(s.decoder.get(), s.decoded.get());
    if (r == 0) {
      s.pass_had_sound = s.pass_had_sound || s.decoded->nb_samples > 0;
      bool ok = Queue(s, s.decoded.get(), error);
      av_frame_unref(s.decoded.get());
      if (!ok) return false;
      continue;
    }
    if (r == AVERROR_EOF) {
      if (!EndOfFile(s, error)) return false;
      continue;
    }
    if (r != AVERROR(EAGAIN)) {
      *error = s.path + ": cannot decode its audio: " + AvErrorText(r);
      return false;
    }
    r = av_read_frame(s.input.get(), s.in_packet.get());
    if (r == AVERROR_EOF) {
      s.draining = true;
      avcodec_send_packet(s.decoder.get(), nullptr);
      continue;
    }
    if (r < 0) {
      *error = s.path + ": cannot read its audio: " + AvErrorText(r);
      return false;
    }
    // A damaged packet is passed over, as a player would, rather than ending the track.
    if (s.in_packet->stream_index == s.index) avcodec_send_packet(s.decoder.get(), s.in_packet.get());
    av_packet_unref(s.in_packet.get());
  }
  return true;
}

// The encoder's packets, handed to the writing thread.
bool TakePackets(AudioTrack::State& s, std::string* error) {
  for (;;) {
    media::Packet p(av_packet_alloc());
    int r = p ? avcodec_receive_packet(s.encoder.get(), p.get()) : AVERROR(ENOMEM);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) {
      *error = "the audio encoder failed: " + AvErrorText(r);
      return false;
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    s.ready.push_back(std::move(p));
  }
}

// The encoder's next frame from the queue, faded towards end (-1: no end known yet).
bool EncodeFrame(AudioTrack::State& s, int count, int64_t end, std::string* error) {
  AVFrame* f = s.encoded.get();
  av_frame_unref(f);
  f->format = AV_SAMPLE_FMT_FLTP;
  f->sample_rate = kSampleRate;
  f->nb_samples = count;
  av_channel_layout_default(&f->ch_layout, 2);
  int r = av_frame_get_buffer(f, 0);
  if (r < 0 || av_audio_fifo_read(s.queue.get(), reinterpret_cast<void**>(f->data), count) < count) {
    *error = "out of memory";
    return false;
  }
  for (int c = 0; end >= 0 && c < 2; ++c) {
    float* samples = reinterpret_cast<float*>(f->data[c]);
    for (int i = 0; i < count; ++i) {
      int64_t left = end - (s.sent + i);
      if (left < kFadeSamples) samples[i] *= float(std::max<int64_t>(0, left)) / float(kFadeSamples);
    }
  }
  // Opus takes interleaved samples; AAC the planes as they are.
  media::Frame interleaved;
  if (s.encoder->sample_fmt == AV_SAMPLE_FMT_FLT) {
    interleaved.reset(av_frame_alloc());
    if (!interleaved) return false;
    interleaved->format = AV_SAMPLE_FMT_FLT;
    interleaved->sample_rate = kSampleRate;
    interleaved->nb_samples = count;
    av_channel_layout_default(&interleaved->ch_layout, 2);
    if (av_frame_get_buffer(interleaved.get(), 0) < 0) {
      *error = "out of memory";
      return false;
    }
    float* out = reinterpret_cast<float*>(interleaved->data[0]);
    for (int i = 0; i < count; ++i)
      for (int c = 0; c < 2; ++c) out[2 * i + c] = reinterpret_cast<float*>(f->data[c])[i];
    f = interleaved.get();
  }
  f->pts = s.sent;
  s.sent += count;
  if ((r = avcodec_send_frame(s.encoder.get(), f)) < 0) {
    *error = "the audio encoder refused a frame: " + AvErrorText(r);
    return false;
  }
  return TakePackets(s, error);
}

// Encodes whole frames up to `target` samples; with `last`, a short frame reaches it exactly.
bool EncodeUpTo(AudioTrack::State& s, int64_t target, int64_t end, bool last, std::string* error) {
  int frame = s.encoder->frame_size > 0 ? s.encoder->frame_size : 1024;
  while (!s.closed && s.sent < target) {
    int want = int(std::min<int64_t>(frame, target - s.sent));
    if (want < frame && !last) break;
    if (!Fill(s, want, error)) return false;
    int count = std::min(want, av_audio_fifo_size(s.queue.get()));
    if (count > 0 && !EncodeFrame(s, count, end, error)) return false;
    if (count < frame) s.closed = true;  // a short frame is the encoder's last
  }
  return true;
}

bool Flush(AudioTrack::State& s, std::string* error) {
  s.closed = true;
  int r = avcodec_send_frame(s.encoder.get(), nullptr);
  if (r < 0 && r != AVERROR_EOF) {
    *error = "the audio encoder failed: " + AvErrorText(r);
    return false;
  }
  return TakePackets(s, error);
}

// Encodes as far as the writing thread allows, and at the end to the end with the fade.
void Work(AudioTrack::State& s) {
  int64_t frame = s.encoder->frame_size > 0 ? s.encoder->frame_size : 1024;
  for (;;) {
    int64_t target, end;
    {
      std::unique_lock<std::mutex> lock(s.mutex);
      s.more.wait(lock, [&] { return s.stopping || s.end >= 0 || (!s.closed && s.limit >= s.sent + frame); });
      if (s.stopping) return;
      end = s.end;
      target = end >= 0 ? end : s.limit;
    }
    std::string error;
    bool ok = EncodeUpTo(s, target, end, end >= 0, &error) && (end < 0 || Flush(s, &error));
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.samples_done = s.sent;
      s.exhausted = s.closed;
      if (!ok) s.failure = error;
      s.finished = !ok || end >= 0;
    }
    s.progress.notify_all();
    if (s.finished) return;
  }
}

// Writes the packets encoded so far.
bool WriteReady(AudioTrack::State& s, std::string* error) {
  std::deque<media::Packet> packets;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    packets.swap(s.ready);
    if (!s.failure.empty()) {
      *error = s.failure;
      return false;
    }
  }
  for (media::Packet& p : packets) {
    av_packet_rescale_ts(p.get(), s.encoder->time_base, s.stream->time_base);
    p->stream_index = s.stream->index;
    int r = av_interleaved_write_frame(s.output, p.get());
    if (r < 0) {
      *error = "cannot write: " + AvErrorText(r);
      return false;
    }
  }
  return true;
}

}  // namespace

bool AudioTrack::WriteUntil(int64_t ns, std::string* error) {
  State& s = *state_;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    s.limit = std::max(s.limit, NsToSamples(ns) - kFadeSamples);
    s.more.notify_one();
    s.progress.wait(lock, [&] { return s.finished || s.exhausted || s.samples_done >= s.limit - kMostLagSamples; });
  }
  return WriteReady(s, error);
}

bool AudioTrack::Finish(int64_t end_ns, std::string* error) {
  State& s = *state_;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    s.end = NsToSamples(end_ns);
    s.more.notify_one();
    s.progress.wait(lock, [&] { return s.finished; });
  }
  s.worker.join();
  return WriteReady(s, error);
}

}  // namespace exporter
