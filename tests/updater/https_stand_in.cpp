#include "tests/updater/https_stand_in.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include "tests/updater/test_certificates.hpp"

namespace tervalon::updater_testing {

struct HttpsStandIn::Tls {
  SSL_CTX* context = nullptr;
  ~Tls() { SSL_CTX_free(context); }
};

namespace {

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};

void load_credentials(SSL_CTX* context, const TestCertificates& certificates) {
  std::unique_ptr<BIO, BioDeleter> certificate_bio(
      BIO_new_mem_buf(certificates.server_certificate_pem.data(), static_cast<int>(certificates.server_certificate_pem.size())));
  X509* certificate = PEM_read_bio_X509(certificate_bio.get(), nullptr, nullptr, nullptr);
  std::unique_ptr<BIO, BioDeleter> key_bio(
      BIO_new_mem_buf(certificates.server_key_pem.data(), static_cast<int>(certificates.server_key_pem.size())));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr);
  const bool ok = certificate && key && SSL_CTX_use_certificate(context, certificate) == 1 &&
                  SSL_CTX_use_PrivateKey(context, key) == 1;
  X509_free(certificate);
  EVP_PKEY_free(key);
  if (!ok) throw std::runtime_error("stand-in: cannot load the server certificate");
}

std::string reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 404: return "Not Found";
    default: return "Status";
  }
}

}  // namespace

HttpsStandIn::HttpsStandIn(const std::filesystem::path& folder) : tls_(std::make_unique<Tls>()) {
  const auto certificates = make_test_certificates();
  authority_file_ = (folder / "test-authority.pem").string();
  std::ofstream(authority_file_) << certificates.authority_pem;

  tls_->context = SSL_CTX_new(TLS_server_method());
  load_credentials(tls_->context, certificates);

  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0) {
    throw std::runtime_error("stand-in: cannot listen on loopback");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

HttpsStandIn::~HttpsStandIn() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stopping_.notify_all();
  (void)!::write(wake_[1], "x", 1);
  acceptor_.join();
  for (auto& connection : connections_) connection.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void HttpsStandIn::answer(const std::string& path, StandInAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(answer);
}

std::string HttpsStandIn::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> HttpsStandIn::requested_paths() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

bool HttpsStandIn::wait_or_stop(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  return !stopping_.wait_for(lock, delay, [this] { return stop_; });
}

void HttpsStandIn::accept_loop() {
  while (true) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

// One request per connection; the connection closes after the answer.
void HttpsStandIn::serve(int fd) {
  // A client that gave up (a time-out test) has closed its end when a late
  // answer is written: that write must fail here, not end the test program.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  SSL* ssl = SSL_new(tls_->context);
  SSL_set_fd(ssl, fd);
  std::string request;
  if (SSL_accept(ssl) == 1) {
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const int read = SSL_read(ssl, buffer, sizeof buffer);
      if (read <= 0) break;
      request.append(buffer, static_cast<std::size_t>(read));
    }
  }
  const auto first_space = request.find(' ');
  const auto second_space = request.find(' ', first_space + 1);
  if (first_space != std::string::npos && second_space != std::string::npos) {
    const std::string path = request.substr(first_space + 1, second_space - first_space - 1);
    StandInAnswer answer{404, "text/plain", "not here"};
    {
      std::lock_guard lock(mutex_);
      requested_.push_back(path);
      if (auto found = answers_.find(path); found != answers_.end()) answer = found->second;
    }
    if (wait_or_stop(answer.delay)) {
      std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason_phrase(answer.status) + "\r\n";
      if (answer.status != 204) {
        head += "Content-Type: " + answer.content_type + "\r\n";
        if (answer.announce_length) head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
      }
      head += "Connection: close\r\n\r\n";
      SSL_write(ssl, head.data(), static_cast<int>(head.size()));
      // Several writes, so the client sees the body in more than one chunk.
      constexpr std::size_t kPiece = 16 * 1024;
      for (std::size_t at = 0; answer.status != 204 && at < answer.body.size(); at += kPiece) {
        const auto piece = std::min(kPiece, answer.body.size() - at);
        if (SSL_write(ssl, answer.body.data() + at, static_cast<int>(piece)) <= 0) break;
      }
      SSL_shutdown(ssl);
    }
  }
  SSL_free(ssl);
  ::close(fd);
}

}  // namespace tervalon::updater_testing
