/*
 * Carries out the host's radio messages by sending macros and encoded frequencies to serial ports.
 * An open reloads the definitions, picks one slot to transmit and one to receive by band, and
 * keeps slot, data port and format in two selections inside the driver. Later messages work
 * through those selections, so the open has to come first for the ports to be right. Frequency and
 * mode are remembered as requested, and the get messages answer from that memory without asking
 * the radio.
 */
#include "radio/radio_message.h"

#include "board/serial_port.h"
#include "driver/driver.h"
#include "radio/command_macro.h"
#include "radio/frequency_encoders.h"
#include "radio/radio_definitions.h"
#include "zazo/zazo.h"

namespace zazo {
namespace {

// The macros each mode code selects.
struct ModeMacros {
  std::uint32_t code;
  // Pointers to members rather than to macros, so one table serves every slot; SetMode applies
  // them to the selected one.
  CommandMacro RadioDefinition::*tx;
  CommandMacro RadioDefinition::*rx;
};

constexpr ModeMacros kModeMacros[] = {
    {RADIO_MODE_FM, &RadioDefinition::ModeTXFM, &RadioDefinition::ModeRXFM},
    {RADIO_MODE_USB, &RadioDefinition::ModeTXUSB, &RadioDefinition::ModeRXUSB},
    {RADIO_MODE_LSB, &RadioDefinition::ModeTXLSB, &RadioDefinition::ModeRXLSB},
    {RADIO_MODE_CW, &RadioDefinition::ModeTXCW, &RadioDefinition::ModeRXCW},
    {RADIO_MODE_NFM, &RadioDefinition::ModeTXNFM, &RadioDefinition::ModeRXNFM},
    {RADIO_MODE_NCW, &RadioDefinition::ModeTXNCW, &RadioDefinition::ModeRXNCW},
};

// Null for an unknown code; SetMode then sends nothing for that side but still remembers the code.
const ModeMacros* FindMode(std::uint32_t code) {
  for (const ModeMacros& m : kModeMacros) {
    if (m.code == code) return &m;
  }
  return nullptr;
}

// Band request used when the host passes 0: transmit 144 MHz, receive 430.
constexpr std::uint16_t kDefaultBandRequest = BAND_TX_144 | BAND_RX_430;

constexpr std::int16_t kNoSlot = -1;

// The slot a selection names, or null when it names none. After an open that
// found no radio a selection holds -1; nothing outside the four slots is read.
RadioDefinition* SelectedRadio(Driver& d, const RadioSelection& s) {
  if (s.radio < 0 || s.radio >= kRadioSlotCount) return nullptr;
  return &d.radio.slots[s.radio];
}

// Keeps the low half where intptr_t has 64 bits. A frequency of 2400000000 Hz that arrives
// sign-extended, as a negative number, comes out as 2400000000 again.
std::uint32_t Low32(std::intptr_t value) {
  return static_cast<std::uint32_t>(static_cast<std::uintptr_t>(value));
}

void WriteThrough(std::intptr_t pointer, std::uint32_t value) {
  // A zero address means no result is written, so a caller can ask for just one of the two values.
  if (pointer == 0) return;
  *reinterpret_cast<std::uint32_t*>(pointer) = value;
}

std::int16_t Open(Driver& d, std::uint16_t band_request) {
  // The default replaces only a request that is zero as a whole. With one half zero, that side
  // matches no slot and the open ends as unsupported.
  if (band_request == 0) band_request = kDefaultBandRequest;
  const std::uint16_t tx_request = band_request & 0xFF00;
  const std::uint16_t rx_request = band_request & 0x00FF;
  // Must come before the slot scan, which copies each chosen slot's format into its selection.
  LoadRadioDefinitions(d);
  RadioSelection& tx = d.radio.tx_selection;
  RadioSelection& rx = d.radio.rx_selection;
  tx.radio = kNoSlot;
  rx.radio = kNoSlot;
  tx.data_port = 0;
  rx.data_port = 0;
  for (std::int16_t s = 0; s < kRadioSlotCount; ++s) {
    const RadioDefinition& radio = d.radio.slots[s];
    // The lowest matching slot wins, and one slot may win both sides. If slot 0 has only the
    // transmit band and slot 2 only the receive band, tx becomes 0 and rx becomes 2.
    if (tx.radio < 0 && (radio.bands & tx_request) != 0) {
      tx.radio = s;
      tx.data_port = SerialDataPort(d, radio.port_index);
      tx.format = radio.format;
    }
    if (rx.radio < 0 && (radio.bands & rx_request) != 0) {
      rx.radio = s;
      rx.data_port = SerialDataPort(d, radio.port_index);
      rx.format = radio.format;
    }
  }
  // Both sides must be found before any byte goes out.
  if (tx.radio < 0 || rx.radio < 0) return ZAZO_RESULT_UNSUPPORTED;
  SendCommandMacro(d, tx.data_port, d.radio.slots[tx.radio].Open);
  // A radio that serves both sides gets its Open macro once.
  if (rx.radio != tx.radio) SendCommandMacro(d, rx.data_port, d.radio.slots[rx.radio].Open);
  return ZAZO_RESULT_OK;
}

std::int16_t Close(Driver& d) {
  RadioSelection& tx = d.radio.tx_selection;
  RadioSelection& rx = d.radio.rx_selection;
  // Only the remembered values are cleared; slots and ports stay selected, as the Close macros
  // below need them.
  tx.freq = rx.freq = 0;
  tx.mode = rx.mode = 0;
  if (const RadioDefinition* radio = SelectedRadio(d, tx)) {
    SendCommandMacro(d, tx.data_port, radio->Close);
  }
  if (rx.radio != tx.radio) {
    if (const RadioDefinition* radio = SelectedRadio(d, rx)) {
      SendCommandMacro(d, rx.data_port, radio->Close);
    }
  }
  return ZAZO_RESULT_OK;
}

// Each side sends its lead-in macro, the encoded frequency and its after macro, in that order,
// because together they form one command. With TEXT11 and a FreqTX value of "FA !TX ;", the parser
// puts "FA" in FreqTX and ";" in AfterTX, so 145000000 Hz goes out as "FA00145000000;". The
// arguments come receive first, but transmit is sent first.
std::int16_t SetFrequency(Driver& d, std::uint32_t rx_hz, std::uint32_t tx_hz) {
  RadioSelection& tx = d.radio.tx_selection;
  RadioSelection& rx = d.radio.rx_selection;
  rx.freq = rx_hz;
  tx.freq = tx_hz;
  if (const RadioDefinition* radio = SelectedRadio(d, tx)) {
    SendCommandMacro(d, tx.data_port, radio->FreqTX);
    SendFrequency(d, tx.data_port, tx.format, tx.freq);
    SendCommandMacro(d, tx.data_port, radio->AfterTX);
  }
  if (const RadioDefinition* radio = SelectedRadio(d, rx)) {
    SendCommandMacro(d, rx.data_port, radio->FreqRX);
    SendFrequency(d, rx.data_port, rx.format, rx.freq);
    SendCommandMacro(d, rx.data_port, radio->AfterRX);
  }
  return ZAZO_RESULT_OK;
}

std::int16_t SetMode(Driver& d, std::uint32_t rx_mode, std::uint32_t tx_mode) {
  RadioSelection& tx = d.radio.tx_selection;
  RadioSelection& rx = d.radio.rx_selection;
  rx.mode = rx_mode;
  tx.mode = tx_mode;
  // Looked up apart from the mode, since either may be missing; one side's absence does not stop
  // the other.
  const RadioDefinition* tx_radio = SelectedRadio(d, tx);
  if (const ModeMacros* m = FindMode(tx_mode); m != nullptr && tx_radio != nullptr) {
    SendCommandMacro(d, tx.data_port, tx_radio->*(m->tx));
  }
  const RadioDefinition* rx_radio = SelectedRadio(d, rx);
  if (const ModeMacros* m = FindMode(rx_mode); m != nullptr && rx_radio != nullptr) {
    SendCommandMacro(d, rx.data_port, rx_radio->*(m->rx));
  }
  return ZAZO_RESULT_OK;
}

}  // namespace

// Leaves the format alone, as an open sets it together with the slot.
void ClearRadioSelections(Driver& d) {
  for (RadioSelection* s : {&d.radio.tx_selection, &d.radio.rx_selection}) {
    s->radio = 0;
    s->data_port = 0;
    s->freq = 0;
    s->mode = 0;
  }
}

// The first parameter belongs to receive and the second to transmit. The set messages take them as
// values, the get messages as addresses of 32-bit results.
std::int16_t RadioMessage(Driver& d, std::uint16_t device, std::uint16_t message,
                          std::intptr_t param1, std::intptr_t param2, std::uint16_t band_request,
                          std::uint16_t /*reserved*/) {
  if (device != 0) return ZAZO_RESULT_BAD_DEVICE;
  switch (message) {
    case RADIO_QUERY:
      return ZAZO_RESULT_QUERY;
    case RADIO_OPEN:
      return Open(d, band_request);
    case RADIO_CLOSE:
      return Close(d);
    case RADIO_SET_FREQUENCY:
      return SetFrequency(d, Low32(param1), Low32(param2));
    case RADIO_GET_FREQUENCY:
      WriteThrough(param1, d.radio.rx_selection.freq);
      WriteThrough(param2, d.radio.tx_selection.freq);
      return ZAZO_RESULT_OK;
    case RADIO_SET_MODE:
      return SetMode(d, Low32(param1), Low32(param2));
    case RADIO_GET_MODE:
      WriteThrough(param1, d.radio.rx_selection.mode);
      WriteThrough(param2, d.radio.tx_selection.mode);
      return ZAZO_RESULT_OK;
    default:
      return ZAZO_RESULT_UNSUPPORTED;
  }
}

}  // namespace zazo
