/*
 * Wires one meter's parts together. Bytes from the selector go to the pump, which feeds the
 * assembler and dispatcher; commands go back out through the selector. Connect opens a cable, asks
 * for the stream and enables the frame timer, while Open only opens the given cable and clears old
 * bytes.
 */
#include "session/MeterSession.h"

namespace ohmwise::session {

namespace {

constexpr int kAckCode = 1;

}  // namespace

MeterSession::MeterSession(SessionOptions options)
    : acks_(StatusBar1, std::move(options.translate), &debug_),
      decoders_(decode::DecoderDeps{
          .state = state_,
          .dispatcher = dispatcher_,
          .lcd = lcd_,
          .ribbon = ribbon_,
          .records = options.records,
          .trend = options.trend,
          .skipRepeat = std::move(options.skipRepeat),
          .locale = std::move(options.locale),
          .clock = std::move(options.clock),
          .localTime = std::move(options.localTime),
          .liveReading = std::move(options.liveReading),
      }),
      pump_(assembler_, dispatcher_, state_, debug_, std::move(options.frameTaken)),
      DeviceSelector1_(nullptr, std::move(options.backends)),
      commands_(
          state_, lcd_,
          [this](const uint8_t* data, int32_t length) {
              return DeviceSelector1_.Write(data, length);
          },
          [this] { return DeviceSelector1_.Actived(); }) {
    // Acknowledgement frames go to acks_ through a handler that captures this session, so the
    // destructor takes it out again.
    dispatcher_.SetHandler(kAckCode,
                           [this](const link::ByteTextList& frame) { acks_.HandleAck(frame); });
    DeviceSelector1_.OnOpened = [this](QObject*) { StatusBar1.SetText(0, "Connected"); };
    DeviceSelector1_.OnClosed = [this](QObject*) { StatusBar1.SetText(0, "DisConnected"); };
    DeviceSelector1_.OnReadyRead = [this](const uint8_t* data, int32_t length) {
        pump_.OnChunk(data, length);
    };
}

MeterSession::~MeterSession() {
    // Closed while the pump and decoders still exist, because a close may still deliver pending
    // chunks to them.
    DeviceSelector1_.Close();
    dispatcher_.SetHandler(kAckCode, nullptr);
}

bool MeterSession::Connect() {
    assembler_.FRecivecount = 0;
    assembler_.FAnalySisCount = 0;
    // An open cable counts as success: the counters restart, but neither the stream command nor
    // the timer is repeated.
    if (DeviceSelector1_.Actived()) return true;
    if (!DeviceSelector1_.Open()) return false;
    commands_.btnContinDataClick();
    // Until this call the pump only collects chunks and takes no frame from them.
    pump_.EnableFrameTimer(true);
    return true;
}

bool MeterSession::Open(const transport::THIDDeviceInfo& cable) {
    if (!DeviceSelector1_.Open(cable) || !DeviceSelector1_.Actived()) return false;
    // Reached only after a successful open, so a failed one leaves the waiting bytes alone.
    assembler_.Clear();
    return true;
}

void MeterSession::Close() {
    if (DeviceSelector1_.Actived()) DeviceSelector1_.Close();
}

}  // namespace ohmwise::session
