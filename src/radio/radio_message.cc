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
  if (s.Radio < 0 || s.Radio >= kRadioSlotCount) return nullptr;
  return &d.radios[s.Radio];
}

std::uint32_t Low32(std::intptr_t value) {
  return static_cast<std::uint32_t>(static_cast<std::uintptr_t>(value));
}

void WriteThrough(std::intptr_t pointer, std::uint32_t value) {
  if (pointer == 0) return;
  *reinterpret_cast<std::uint32_t*>(pointer) = value;
}

std::int16_t Open(Driver& d, std::uint16_t band_request) {
  if (band_request == 0) band_request = kDefaultBandRequest;
  const std::uint16_t tx_request = band_request & 0xFF00;
  const std::uint16_t rx_request = band_request & 0x00FF;
  LoadRadioDefinitions(d);
  RadioSelection& tx = d.tx_selection;
  RadioSelection& rx = d.rx_selection;
  tx.Radio = kNoSlot;
  rx.Radio = kNoSlot;
  tx.DataPort = 0;
  rx.DataPort = 0;
  for (std::int16_t s = 0; s < kRadioSlotCount; ++s) {
    const RadioDefinition& radio = d.radios[s];
    if (tx.Radio < 0 && (radio.Bands & tx_request) != 0) {
      tx.Radio = s;
      tx.DataPort = SerialDataPort(d, radio.PortIndex);
      tx.Format = radio.Format;
    }
    if (rx.Radio < 0 && (radio.Bands & rx_request) != 0) {
      rx.Radio = s;
      rx.DataPort = SerialDataPort(d, radio.PortIndex);
      rx.Format = radio.Format;
    }
  }
  if (tx.Radio < 0 || rx.Radio < 0) return ZAZO_RESULT_UNSUPPORTED;
  SendCommandMacro(d, tx.DataPort, d.radios[tx.Radio].Open);
  if (rx.Radio != tx.Radio) SendCommandMacro(d, rx.DataPort, d.radios[rx.Radio].Open);
  return ZAZO_RESULT_OK;
}

std::int16_t Close(Driver& d) {
  RadioSelection& tx = d.tx_selection;
  RadioSelection& rx = d.rx_selection;
  tx.Freq = rx.Freq = 0;
  tx.Mode = rx.Mode = 0;
  if (const RadioDefinition* radio = SelectedRadio(d, tx)) {
    SendCommandMacro(d, tx.DataPort, radio->Close);
  }
  if (rx.Radio != tx.Radio) {
    if (const RadioDefinition* radio = SelectedRadio(d, rx)) {
      SendCommandMacro(d, rx.DataPort, radio->Close);
    }
  }
  return ZAZO_RESULT_OK;
}

std::int16_t SetFrequency(Driver& d, std::uint32_t rx_hz, std::uint32_t tx_hz) {
  RadioSelection& tx = d.tx_selection;
  RadioSelection& rx = d.rx_selection;
  rx.Freq = rx_hz;
  tx.Freq = tx_hz;
  if (const RadioDefinition* radio = SelectedRadio(d, tx)) {
    SendCommandMacro(d, tx.DataPort, radio->FreqTX);
    SendFrequency(d, tx.DataPort, tx.Format, tx.Freq);
    SendCommandMacro(d, tx.DataPort, radio->AfterTX);
  }
  if (const RadioDefinition* radio = SelectedRadio(d, rx)) {
    SendCommandMacro(d, rx.DataPort, radio->FreqRX);
    SendFrequency(d, rx.DataPort, rx.Format, rx.Freq);
    SendCommandMacro(d, rx.DataPort, radio->AfterRX);
  }
  return ZAZO_RESULT_OK;
}

std::int16_t SetMode(Driver& d, std::uint32_t rx_mode, std::uint32_t tx_mode) {
  RadioSelection& tx = d.tx_selection;
  RadioSelection& rx = d.rx_selection;
  rx.Mode = rx_mode;
  tx.Mode = tx_mode;
  const RadioDefinition* tx_radio = SelectedRadio(d, tx);
  if (const ModeMacros* m = FindMode(tx_mode); m != nullptr && tx_radio != nullptr) {
    SendCommandMacro(d, tx.DataPort, tx_radio->*(m->tx));
  }
  const RadioDefinition* rx_radio = SelectedRadio(d, rx);
  if (const ModeMacros* m = FindMode(rx_mode); m != nullptr && rx_radio != nullptr) {
    SendCommandMacro(d, rx.DataPort, rx_radio->*(m->rx));
  }
  return ZAZO_RESULT_OK;
}

}  // namespace

void ClearRadioSelections(Driver& d) {
  for (RadioSelection* s : {&d.tx_selection, &d.rx_selection}) {
    s->Radio = 0;
    s->DataPort = 0;
    s->Freq = 0;
    s->Mode = 0;
  }
}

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
      WriteThrough(param1, d.rx_selection.Freq);
      WriteThrough(param2, d.tx_selection.Freq);
      return ZAZO_RESULT_OK;
    case RADIO_SET_MODE:
      return SetMode(d, Low32(param1), Low32(param2));
    case RADIO_GET_MODE:
      WriteThrough(param1, d.rx_selection.Mode);
      WriteThrough(param2, d.tx_selection.Mode);
      return ZAZO_RESULT_OK;
    default:
      return ZAZO_RESULT_UNSUPPORTED;
  }
}

}  // namespace zazo
