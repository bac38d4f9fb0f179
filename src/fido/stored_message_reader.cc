#include "fido/stored_message_reader.h"

#include "fido/stored_message.h"

namespace kestro {
namespace {

Text FieldAt(std::string_view bytes, int offset, int size) {
  std::string_view field = bytes.substr(static_cast<size_t>(offset), static_cast<size_t>(size));
  return Text(field.substr(0, field.find('\0')));
}

// The index-th word of the header's word area, little-endian and signed.
int16_t WordAt(std::string_view bytes, int index) {
  auto at = static_cast<size_t>(stored_header::Words + 2 * index);
  auto low = static_cast<unsigned char>(bytes[at]);
  auto high = static_cast<unsigned char>(bytes[at + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
}

}  // namespace

std::optional<StoredMessageFields> ReadStoredMessage(std::string_view bytes) {
  if (bytes.size() < static_cast<size_t>(StoredHeaderSize)) return std::nullopt;
  StoredMessageFields fields;
  fields.fromName = FieldAt(bytes, stored_header::FromName, stored_header::NameSize);
  fields.toName = FieldAt(bytes, stored_header::ToName, stored_header::NameSize);
  fields.subject = FieldAt(bytes, stored_header::Subject, stored_header::SubjectSize);
  fields.dateTime = FieldAt(bytes, stored_header::DateTime, stored_header::DateTimeSize);
  int16_t* const words[] = {&fields.timesRead, &fields.destNode, &fields.origNode, &fields.cost,
                            &fields.origNet,   &fields.destNet,  nullptr,          nullptr,
                            nullptr,           nullptr,          &fields.replyTo,  &fields.attribute,
                            &fields.nextReply};
  static_assert(std::size(words) == stored_header::WordCount);
  for (int i = 0; i < stored_header::WordCount; ++i) {
    if (words[i] != nullptr) *words[i] = WordAt(bytes, i);
  }
  fields.text = Text(bytes.substr(StoredHeaderSize));
  return fields;
}

}  // namespace kestro
