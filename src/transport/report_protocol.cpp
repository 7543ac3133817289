/*
 * Implements the frame helpers over fixed 64-byte spans. Requests are built with MakeRequest and
 * SetChunkHeader and then sealed; the checksum covers every byte from the command onward, so
 * SealFrame must run again after any change. MakeReply builds the matching reply, and ReplyAnswers
 * pairs a reply with its request.
 */
#include "transport/report_protocol.h"

#include <algorithm>

namespace calvorn::transport {

std::uint16_t FrameChecksum(std::span<const std::uint8_t, kReportSize> frame) {
    unsigned sum = 0;
    // Summing starts at the command byte, so the checksum bytes never count toward themselves. 61
    // bytes of at most 255 give at most 15555, which always fits 16 bits.
    for (std::size_t i = kCommandByte; i < kReportSize; ++i) {
        sum += frame[i];
    }
    return static_cast<std::uint16_t>(sum);
}

void SealFrame(std::span<std::uint8_t, kReportSize> frame) {
    const std::uint16_t sum = FrameChecksum(frame);
    frame[kChecksumLowByte] = static_cast<std::uint8_t>(sum & 0xFF);
    frame[kChecksumHighByte] = static_cast<std::uint8_t>(sum >> 8);
}

bool ChecksumMatches(std::span<const std::uint8_t, kReportSize> frame) {
    const std::uint16_t stored =
        static_cast<std::uint16_t>(frame[kChecksumLowByte] | (frame[kChecksumHighByte] << 8));
    return stored == FrameChecksum(frame);
}

Frame MakeRequest(std::uint8_t command) {
    Frame frame{};
    frame[kReportIdByte] = kReportId;
    frame[kCommandByte] = command;
    return frame;
}

void SetChunkHeader(std::span<std::uint8_t, kReportSize> frame, std::uint8_t length,
                    std::uint16_t offset) {
    frame[kLengthByte] = length;
    frame[kOffsetLowByte] = static_cast<std::uint8_t>(offset & 0xFF);
    frame[kOffsetHighByte] = static_cast<std::uint8_t>(offset >> 8);
}

std::uint8_t FrameCommand(std::span<const std::uint8_t, kReportSize> frame) {
    return frame[kCommandByte];
}

std::uint8_t FrameLength(std::span<const std::uint8_t, kReportSize> frame) {
    return frame[kLengthByte];
}

std::uint16_t FrameOffset(std::span<const std::uint8_t, kReportSize> frame) {
    return static_cast<std::uint16_t>(frame[kOffsetLowByte] | (frame[kOffsetHighByte] << 8));
}

std::uint8_t FrameStatus(std::span<const std::uint8_t, kReportSize> frame) {
    return frame[kStatusByte];
}

Frame MakeReply(std::span<const std::uint8_t, kReportSize> request, std::uint8_t status) {
    Frame reply{};
    reply[kReportIdByte] = kReportId;
    // Copies bytes 3..6 (command, length and both offset bytes), which is what ReplyAnswers
    // compares.
    std::copy(request.begin() + kCommandByte, request.begin() + kStatusByte,
              reply.begin() + kCommandByte);
    reply[kStatusByte] = status;
    SealFrame(reply);
    return reply;
}

int StatusResult(std::uint8_t status) {
    // Only 0xFF and 0xFE fail; 0x00 or any other byte, e.g. 0x01, gives RESULT_OK.
    if (status == kStatusErrorFF) {
        return RESULT_STATUS_FF;
    }
    if (status == kStatusErrorFE) {
        return RESULT_STATUS_FE;
    }
    return RESULT_OK;
}

std::size_t ChunkLength(std::size_t position, std::size_t total, std::size_t chunk_size) {
    // Example with total 120 and size 56: chunks of 56 at 0, 56 at 56 and 8 at 112. `position`
    // must stay below `total`, or the unsigned subtraction wraps.
    return position + chunk_size < total ? chunk_size : total - position;
}

bool ReplyAnswers(std::span<const std::uint8_t, kReportSize> request,
                  std::span<const std::uint8_t> reply) {
    // The size test ensures bytes 3..6 exist before they are read.
    return reply.size() > kOffsetHighByte && reply[kCommandByte] == request[kCommandByte] &&
           reply[kLengthByte] == request[kLengthByte] &&
           reply[kOffsetLowByte] == request[kOffsetLowByte] &&
           reply[kOffsetHighByte] == request[kOffsetHighByte];
}

}  // namespace calvorn::transport
