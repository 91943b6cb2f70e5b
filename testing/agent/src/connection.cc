/*
 * Serves one accepted socket. The reader thread takes frames in, answers bad ones itself and gives
 * each accepted call a thread; replies go through a bounded queue that the writer thread empties
 * onto the socket. Stream data reaches its call through an inbox found by stream id. One mutex
 * guards the stop flag, the inbox table and the outgoing queue, and one condition variable serves
 * everyone who waits on them. Shutdown runs in a fixed order: stop wakes all waiters, then the
 * reader joins the calls and the writer, and the owner joins the reader.
 */
#include "connection.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>

#include "frame_io.h"
#include "pb/message.h"
#include "util/log.h"

namespace testing_agent::internal {
namespace {

using protocols::asynchronous::agent_ttrpc::ServerCallContext;
using protocols::asynchronous::agent_ttrpc::ServerStream;
using protocols::asynchronous::agent_ttrpc::StreamCallHandler;
using protocols::asynchronous::agent_ttrpc::StreamSendHalf;
using protocols::asynchronous::agent_ttrpc::UnaryCallHandler;
using ttrpc::RpcError;

constexpr std::string_view kTarget = "testing_agent::server";

// A truncated length-delimited field: no message of the protocol decodes from it.
const pb::Bytes kUndecodable = {0x0A, 0x05};

// Data frames back on the call's stream. Lives no longer than the call's thread, which the
// connection joins before it goes.
class FrameSender final : public StreamSendHalf {
 public:
  FrameSender(Connection& conn, uint32_t stream_id) : conn_(conn), stream_id_(stream_id) {}
  util::Result<void, RpcError> send(pb::Bytes message) override {
    // Checked before the size is narrowed to 32 bits for the header. The error goes back to the
    // operation, and nothing is queued.
    if (ttrpc::exceeds_length_limit(message.size())) {
      return util::Err{RpcError::status_reply(ttrpc::Code::INVALID_ARGUMENT,
                                              ttrpc::oversize_text(message.size()))};
    }
    auto header = ttrpc::MessageHeader::make(stream_id_, ttrpc::kMessageTypeData,
                                             static_cast<uint32_t>(message.size()));
    if (!conn_.enqueue(ttrpc::Frame{header, std::move(message)})) {
      return util::Err{RpcError::other_failure("connection closed")};
    }
    return {};
  }

 private:
  Connection& conn_;
  uint32_t stream_id_;
};

std::string not_supported(const ttrpc::Request& req) {
  return "/" + req.service + "/" + req.method + " is not supported";
}

// Runs a call's pending result. An exception out of the agent's code (memory running out for a
// request's sizes, say) fails that call alone instead of ending the process.
template <class Result, class Run>
Result run_call(Run run) {
  try {
    // Callers must name Result explicitly, as it cannot be deduced from `run`; an exception
    // becomes an error of that same type.
    return run();
  } catch (const std::exception& e) {
    return util::Err{RpcError::other_failure(std::string("the call failed: ") + e.what())};
  }
}

// What a client sees of a handler that failed the call itself.
std::string failure_text(const RpcError& error) {
  // Falls back to the debug form so that the client does not get an empty message.
  return error.text().empty() ? error.debug_text() : error.text();
}

// The first piece of a payload that is read before more room is made: a whole request of the
// client, chunk and envelope included, fits in it.
constexpr size_t kFirstPayloadPiece = size_t{8} << 20;

// A header only announces a length. The buffer grows with the bytes that really arrive, at most
// doubling, so twelve bytes of header cannot make the agent hold a gigabyte.
ttrpc::internal::IoStatus read_payload(ttrpc::internal::FrameReader& reader, uint32_t length,
                                       pb::Bytes& payload) {
  size_t have = 0;
  while (have < length) {
    // For a 20 MiB payload the buffer grows to 8, then 16, then 20 MiB, each step filled before
    // the next is made. A zero length skips the loop and leaves the payload empty.
    const size_t want = std::min<size_t>(length, std::max(kFirstPayloadPiece, have * 2));
    payload.resize(want);
    auto st = reader.read_exact(payload.data() + have, want - have);
    if (!st.ok()) return st;
    have = want;
  }
  return {};
}

}  // namespace

Connection::Connection(ServerShared& shared, int fd)
    : shared_(shared), fd_(fd), stop_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

// The threads must have been joined by now, because destroying a std::thread that is still
// joinable ends the process. The descriptors are closed here and not in stop, so no running thread
// can see their numbers reused.
Connection::~Connection() {
  ::close(fd_);
  if (stop_fd_ >= 0) ::close(stop_fd_);
}

void Connection::start() {
  reader_ = std::thread([this] { read_loop(); });
}

// Signals but never joins, so the reader, through a fault, and the writer, after a failed write,
// can call it on their own connection. Only the first call does the work.
void Connection::stop() {
  std::vector<std::shared_ptr<StreamInbox>> streams;
  {
    std::lock_guard lock(mu_);
    if (stopping_) return;
    stopping_ = true;
    // The inboxes are copied out so that they can be failed after mu_ is released.
    for (auto& [id, inbox] : streams_) streams.push_back(inbox);
    streams_.clear();
    cv_.notify_all();
  }
  for (auto& inbox : streams) inbox->fail(RpcError::socket_failure("connection closed"));
  // Wakes the reader and the writer even where the stop descriptor could not be made.
  ::shutdown(fd_, SHUT_RDWR);
  uint64_t one = 1;
  ssize_t n = ::write(stop_fd_, &one, sizeof one);
  (void)n;  // an eventfd counter this small cannot overflow
}

void Connection::join() {
  // Joining the reader is enough: its teardown has already joined the calls and the writer.
  if (reader_.joinable()) reader_.join();
}

bool Connection::enqueue(ttrpc::Frame frame) {
  std::unique_lock lock(mu_);
  // Holds the caller back while the queue is full, so a slow client slows its own calls instead of
  // growing memory. After a stop the frame is discarded and the caller gets false.
  cv_.wait(lock, [&] { return stopping_ || out_.size() < shared_.options.write_queue; });
  if (stopping_) return false;
  out_.push_back(std::move(frame));
  // Must be notify_all: the writer, blocked senders and delayed calls share this condition
  // variable, and a single wakeup could go to one that cannot use it.
  cv_.notify_all();
  return true;
}

void Connection::read_loop() {
  writer_ = std::thread([this] { write_loop(); });
  ttrpc::internal::FrameReader reader(fd_, stop_fd_);
  for (;;) {
    ttrpc::MessageHeader header;
    auto st = reader.read_header(header);
    if (st.ok() && ttrpc::exceeds_length_limit(header.length)) {
      // The oversized payload is read past, not stored, so the next header is found at the right
      // place and the connection can go on.
      st = reader.skip(header.length);
      if (st.ok()) on_oversize(header);
    } else if (st.ok()) {
      pb::Bytes payload;
      st = read_payload(reader, header.length, payload);
      if (st.ok() && header.type_ == ttrpc::kMessageTypeRequest) {
        on_request(header, std::move(payload));
      } else if (st.ok() && header.type_ == ttrpc::kMessageTypeData) {
        on_data(header, std::move(payload));
      } else if (st.ok()) {
        util::log::debug(kTarget, "dropped a frame of type " + std::to_string(header.type_) + ": " +
                                      header.debug_text());
      }
    }
    if (!st.ok()) {
      if (st.code == ttrpc::internal::IoStatus::Failed ||
          st.code == ttrpc::internal::IoStatus::Truncated) {
        util::log::warn(kTarget, "read failed: " + st.read_failure_text());
      }
      // Other codes end the loop without a warning, as they are ordinary ways for a connection to
      // finish.
      break;
    }
    // Collects finished call threads after each frame, so a long-lived connection does not pile
    // them up.
    reap_calls(false);
  }
  teardown();
  // Set last, after everything else is joined, so joining the reader of a finished connection
  // takes next to no time.
  finished_.store(true, std::memory_order_release);
}

void Connection::teardown() {
  // Must come first: a call may be waiting for stream data, for queue space or in a delay, and
  // joining it before the stop could wait forever.
  stop();
  reap_calls(true);
  if (writer_.joinable()) writer_.join();
}

void Connection::write_loop() {
  for (;;) {
    ttrpc::Frame frame;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return stopping_ || !out_.empty(); });
      // Frames still queued at a stop are dropped, which is how running calls end without an
      // answer.
      if (stopping_) return;
      frame = std::move(out_.front());
      out_.pop_front();
      cv_.notify_all();
    }
    // Written without holding mu_, so a slow socket does not block calls that need the lock.
    auto st = ttrpc::internal::write_frame(fd_, stop_fd_, frame);
    if (!st.ok()) {
      bool stopping = false;
      {
        std::lock_guard lock(mu_);
        stopping = stopping_;
      }
      // A write cut short by our own stop is no failure.
      if (!stopping && st.code != ttrpc::internal::IoStatus::Stopped) {
        util::log::error(kTarget,
                         "write_message got error: " + ttrpc::os_error_text(st.error_number));
      }
      // Also wakes the reader, whose teardown then joins this thread; the writer must not join
      // anything itself.
      stop();
      return;
    }
  }
}

void Connection::on_request(const ttrpc::MessageHeader& header, pb::Bytes payload) {
  const uint32_t id = header.stream_id;
  auto req = pb::decode<ttrpc::Request>(payload);
  // An undecodable request fails only its own stream; the frame was read whole, so the connection
  // carries on.
  if (!req) {
    respond_status(id, ttrpc::Code::INVALID_ARGUMENT, "Unpack request error " + req.error().text());
    return;
  }
  auto service = shared_.services.find(req->service);
  if (service == shared_.services.end()) {
    respond_status(id, ttrpc::Code::NOT_FOUND, not_supported(*req));
    return;
  }
  auto& handlers = service->second;
  auto ctx = ServerCallContext::from_request(fd_, header, *req);
  // Unary methods are looked up first, so a name present in both maps is served as unary.
  if (auto m = handlers.methods.find(req->method); m != handlers.methods.end()) {
    // Taken only once the method is known to exist, so a call to an unknown method uses up no
    // planned fault.
    auto fault = shared_.faults.take(req->method);
    start_unary(*m->second, std::move(ctx), std::move(req).value(), std::move(fault));
    return;
  }
  if (auto s = handlers.streams.find(req->method); s != handlers.streams.end()) {
    auto fault = shared_.faults.take(req->method);
    start_stream(s->second, std::move(ctx), (header.flags & ttrpc::kFlagRemoteOpen) != 0,
                 std::move(fault));
    return;
  }
  respond_status(id, ttrpc::Code::NOT_FOUND, not_supported(*req));
}

void Connection::on_data(const ttrpc::MessageHeader& header, pb::Bytes payload) {
  std::shared_ptr<StreamInbox> inbox;
  {
    std::lock_guard lock(mu_);
    auto it = streams_.find(header.stream_id);
    // The shared pointer keeps the inbox alive after the lock is released. The push below may wait
    // on a full queue, and doing so under mu_ would block the very call that has to empty it.
    if (it != streams_.end()) inbox = it->second;
  }
  if (!inbox) {
    util::log::debug(kTarget, "dropped a data frame of no open stream: " + header.debug_text());
    return;
  }
  // A frame flagged as having no data only carries its flags, so a bare close does not show up as
  // an empty message.
  if ((header.flags & ttrpc::kFlagNoData) == 0) inbox->push(std::move(payload));
  if ((header.flags & ttrpc::kFlagRemoteClosed) != 0) {
    // Ended after the push, so the last message is queued ahead of the end of the stream.
    inbox->end();
    std::lock_guard lock(mu_);
    auto it = streams_.find(header.stream_id);
    // The call may have removed its entry in the meantime, so the table is searched again and the
    // entry erased only if it is still this inbox.
    if (it != streams_.end() && it->second == inbox) streams_.erase(it);
  }
}

void Connection::on_oversize(const ttrpc::MessageHeader& header) {
  auto error =
      RpcError::status_reply(ttrpc::Code::INVALID_ARGUMENT, ttrpc::oversize_text(header.length));
  // A request is answered directly, as no call exists yet. An oversized data frame instead puts
  // the error into its stream's inbox, where the operation meets it in order.
  if (header.type_ == ttrpc::kMessageTypeRequest) {
    ttrpc::Response resp;
    resp.status = error.status();
    respond(header.stream_id, resp);
    return;
  }
  std::shared_ptr<StreamInbox> inbox;
  {
    std::lock_guard lock(mu_);
    auto it = streams_.find(header.stream_id);
    if (it != streams_.end()) inbox = it->second;
  }
  if (inbox && header.type_ == ttrpc::kMessageTypeData) inbox->push(util::Err{std::move(error)});
}

bool Connection::apply_fault(const Fault& fault, uint32_t stream_id) {
  // True means the fault has settled the call and no handler may run. A delay returns false: the
  // caller goes on and sleeps on the call's own thread, not on the reader.
  switch (fault.kind) {
    case Fault::Kind::Status: {
      ttrpc::Response resp;
      resp.status = fault.status;
      respond(stream_id, resp);
      return true;
    }
    case Fault::Kind::NeverAnswer:
      return true;
    case Fault::Kind::CloseConnection:
      stop();
      return true;
    case Fault::Kind::MalformedResponse:
      // Here the response envelope itself cannot be decoded; with MalformedPayload the envelope
      // decodes and only the payload inside it does not.
      respond_raw(stream_id, kUndecodable);
      return true;
    case Fault::Kind::MalformedPayload: {
      ttrpc::Response resp;
      resp.status.emplace();
      resp.payload = kUndecodable;
      respond(stream_id, resp);
      return true;
    }
    case Fault::Kind::Delay:
      break;
  }
  return false;
}

void Connection::start_unary(UnaryCallHandler& handler, ServerCallContext ctx, ttrpc::Request req,
                             std::optional<Fault> fault) {
  // Copied out first because ctx is moved into the closure below.
  const uint32_t id = ctx.header.stream_id;
  if (fault && apply_fault(*fault, id)) return;
  auto delay = fault ? fault->delay : std::chrono::milliseconds(0);
  // The registration map, and so the handler, outlives every connection.
  spawn(id, [this, &handler, ctx = std::move(ctx), req = std::move(req), delay, id]() mutable {
    // False means the connection is stopping, so the call ends without running its handler.
    if (delay.count() > 0 && !sleep_for(delay)) return;
    auto result = run_call<protocols::asynchronous::agent_ttrpc::UnaryResult>(
        [&] { return handler.handler(std::move(ctx), std::move(req)).run(); });
    if (!result) {
      respond_status(id, ttrpc::Code::UNKNOWN, failure_text(result.error()));
      return;
    }
    respond(id, *result);
  });
}

void Connection::start_stream(std::shared_ptr<StreamCallHandler> handler, ServerCallContext ctx,
                              bool remote_open, std::optional<Fault> fault) {
  const uint32_t id = ctx.header.stream_id;
  // Without an inbox the stream's data frames are dropped as they come.
  if (fault && apply_fault(*fault, id)) return;
  auto inbox = std::make_shared<StreamInbox>(shared_.options.stream_queue);
  // A request that does not leave the client's side open has no data to follow, so the operation
  // sees the end of the stream at once.
  if (!remote_open) inbox->end();
  {
    std::lock_guard lock(mu_);
    if (stopping_) return;
    auto& slot = streams_[id];
    if (slot) slot->fail(RpcError::other_failure("stream id reused"));
    // Registered before the thread starts and before the reader takes the next frame, so data sent
    // right behind the request finds its inbox. On a reused id the earlier call's inbox is failed
    // and replaced.
    slot = inbox;
  }
  auto delay = fault ? fault->delay : std::chrono::milliseconds(0);
  bool started = spawn(id, [this, handler, ctx = std::move(ctx), inbox, delay, id]() mutable {
    if (delay.count() > 0 && !sleep_for(delay)) {
      remove_stream(id, inbox.get());
      return;
    }
    ServerStream stream{std::make_unique<InboxReceiver>(inbox),
                        std::make_unique<FrameSender>(*this, id)};
    auto result = run_call<protocols::asynchronous::agent_ttrpc::StreamResult>(
        [&] { return handler->handler(std::move(ctx), std::move(stream)).run(); });
    // Taken off the table before the answer goes out; data frames that still arrive for this id
    // are then dropped.
    remove_stream(id, inbox.get());
    if (!result) {
      respond_status(id, ttrpc::Code::UNKNOWN, failure_text(result.error()));
      return;
    }
    // An empty result means the handler has no final response to give, so none is sent.
    if (result->has_value()) respond(id, **result);
  });
  // A refused call has nobody to read its inbox. Left in the table, it would fill with data until
  // the reader waited on it for good.
  if (!started) remove_stream(id, inbox.get());
}

bool Connection::spawn(uint32_t stream_id, std::function<void()> work) {
  // Adds first and checks the old value, so two connections cannot both take the last slot. With a
  // limit of 256, a call that finds 255 running is admitted; one that finds 256 gives its count
  // back and is refused.
  auto running = shared_.calls_in_flight.fetch_add(1, std::memory_order_relaxed);
  if (running >= shared_.options.max_calls) {
    shared_.calls_in_flight.fetch_sub(1, std::memory_order_relaxed);
    respond_status(stream_id, ttrpc::Code::RESOURCE_EXHAUSTED, "too many calls in flight");
    return false;
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread t([this, work = std::move(work), done] {
      work();
      shared_.calls_in_flight.fetch_sub(1, std::memory_order_relaxed);
      // The closure's last step, so reap_calls has almost nothing left to wait for when it sees
      // the flag.
      done->store(true, std::memory_order_release);
    });
    calls_.push_back({std::move(t), std::move(done)});
  } catch (const std::system_error& e) {
    // The system gave no thread, so the closure that would have lowered the count never runs.
    shared_.calls_in_flight.fetch_sub(1, std::memory_order_relaxed);
    respond_status(stream_id, ttrpc::Code::RESOURCE_EXHAUSTED, e.what());
    return false;
  }
  return true;
}

void Connection::reap_calls(bool all) {
  for (auto it = calls_.begin(); it != calls_.end();) {
    if (all || it->done->load(std::memory_order_acquire)) {
      // Joined before the erase, since destroying a joinable thread would end the process. With
      // `all` set, this waits for calls that are still running.
      it->thread.join();
      it = calls_.erase(it);
    } else {
      ++it;
    }
  }
}

void Connection::remove_stream(uint32_t stream_id, const StreamInbox* inbox) {
  std::shared_ptr<StreamInbox> gone;
  {
    std::lock_guard lock(mu_);
    auto it = streams_.find(stream_id);
    // Compares the inbox as well as the id: if the id was reused, the older call finishing must
    // not remove the newer call's entry.
    if (it == streams_.end() || it->second.get() != inbox) return;
    gone = std::move(it->second);
    streams_.erase(it);
  }
  gone->close();
}

bool Connection::sleep_for(std::chrono::milliseconds delay) {
  std::unique_lock lock(mu_);
  // True after the full delay, false as soon as the connection stops. Queue traffic also wakes
  // this wait, but the predicate sends it back for the time that remains.
  return !cv_.wait_for(lock, delay, [&] { return stopping_; });
}

void Connection::respond(uint32_t stream_id, const ttrpc::Response& resp) {
  uint64_t size = resp.compute_size();
  if (ttrpc::exceeds_length_limit(size)) {
    // Calls back into respond with a short status message, which fits the limit, so the detour is
    // taken once.
    respond_status(stream_id, ttrpc::Code::INVALID_ARGUMENT, ttrpc::oversize_text(size));
    return;
  }
  auto bytes = pb::encode(resp);
  if (!bytes) {
    respond_status(stream_id, ttrpc::Code::INTERNAL, bytes.error().text());
    return;
  }
  respond_raw(stream_id, std::move(bytes).value());
}

void Connection::respond_status(uint32_t stream_id, ttrpc::Code code, std::string message) {
  ttrpc::Response resp;
  resp.status.emplace();
  resp.status->code = pb::enum_value(code);
  resp.status->message = std::move(message);
  respond(stream_id, resp);
}

void Connection::respond_raw(uint32_t stream_id, pb::Bytes payload) {
  auto header = ttrpc::MessageHeader::make(stream_id, ttrpc::kMessageTypeResponse,
                                           static_cast<uint32_t>(payload.size()));
  // May wait for queue space. The result is ignored because false only means the connection is
  // stopping and nobody is left to answer.
  enqueue(ttrpc::Frame{header, std::move(payload)});
}

}  // namespace testing_agent::internal
