#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>
#include <boost/asio/buffer.hpp>

#include "core/io/CIOService.h"
#include "settings/json/JsonText.h"
#include "transport/http/HttpClient.h"
#include "transport/http/HttpRequest.h"

namespace kltest
{

// One call of a request's `finished` callback, with what the request said
// during the call.
struct FinishedCall
{
    std::uint64_t downloaded = 0;
    std::uint64_t uploaded = 0;
    bool retryPossible = false;
    std::wstring errorText;
    klasiolib::HttpRequestStatus status = klasiolib::HttpRequestStatus::Inactive;
    std::int32_t responseCode = 0;
};

// What the callbacks of one start call saw; read on the test thread.
struct RequestRecord
{
    std::mutex mutex;
    std::condition_variable changed;
    std::string body;
    std::vector<std::size_t> chunkSizes;
    int headersReceived = 0;
    // The body length when headersReceived ran.
    std::size_t bodyAtHeaders = 0;
    std::vector<FinishedCall> finished;
    // Asked in `finished` when a retry is possible.
    std::function<bool(const FinishedCall&)> wantRetry;
    // Read during `finished`; the test keeps the request alive meanwhile.
    const klasiolib::HttpRequest* request = nullptr;

    std::size_t FinishedCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return finished.size();
    }
    bool WaitForFinished(std::size_t count = 1,
                         std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] { return finished.size() >= count; });
    }
    FinishedCall LastFinished()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return finished.empty() ? FinishedCall() : finished.back();
    }
    std::string Body()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return body;
    }
};

inline klasiolib::HttpRequestCallbacks RecordingCallbacks(
    const std::shared_ptr<RequestRecord>& record)
{
    klasiolib::HttpRequestCallbacks callbacks;
    callbacks.receive = klasiolib::HttpRequest::ResponseReceiveCallback::ChunkFunction(
        [record](boost::asio::const_buffer chunk)
        {
            std::lock_guard<std::mutex> lock(record->mutex);
            record->body.append(static_cast<const char*>(chunk.data()), chunk.size());
            record->chunkSizes.push_back(chunk.size());
        });
    callbacks.headersReceived = [record]()
    {
        std::lock_guard<std::mutex> lock(record->mutex);
        ++record->headersReceived;
        record->bodyAtHeaders = record->body.size();
    };
    callbacks.finished = [record](std::uint64_t downloaded, std::uint64_t uploaded,
                                  bool retryPossible, bool& retry, const std::wstring& errorText)
    {
        FinishedCall call;
        call.downloaded = downloaded;
        call.uploaded = uploaded;
        call.retryPossible = retryPossible;
        call.errorText = errorText;
        std::function<bool(const FinishedCall&)> wantRetry;
        {
            std::lock_guard<std::mutex> lock(record->mutex);
            if (record->request != nullptr)
            {
                call.status = record->request->GetStatus();
                call.responseCode = record->request->GetResponseCode();
            }
            wantRetry = record->wantRetry;
        }
        retry = retryPossible && wantRetry && wantRetry(call);
        std::lock_guard<std::mutex> lock(record->mutex);
        record->finished.push_back(call);
        record->changed.notify_all();
    };
    return callbacks;
}

// Client parameters for loopback tests: short time-outs, no limit unless
// given.
inline klasiolib::HttpClientParameters LoopbackClientParameters(std::uint32_t limit = 0)
{
    klasiolib::HttpClientParameters parameters;
    // Generous limits: on a loaded machine a TLS handshake on loopback can
    // take seconds, and no test here waits for these limits to pass.
    parameters.timeout = boost::posix_time::seconds(40);
    parameters.connectTimeout = boost::posix_time::seconds(30);
    parameters.maxConcurrentRequests = limit;
    return parameters;
}

inline klasiolib::HttpClient LoopbackClient(
    const klasiolib::HttpClientParameters& parameters = LoopbackClientParameters())
{
    return klasiolib::HttpClient::Create(*klhelper::CIOService::Instance(), parameters);
}

template <typename Predicate>
bool WaitUntil(Predicate predicate, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!predicate())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Lets the I/O worker run what handles just posted (a released request's
// deletion, a client's clean-up) before the test looks or ends.
inline void DrainIoService()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

inline Json::Value ParseJson(const std::string& text)
{
    Json::Value value;
    klhelper::ReadJsonText(text, value);
    return value;
}

// The value of a request header in a record of the scripted server (empty
// when absent; names compare case-insensitively).
inline std::vector<std::string> RecordedHeader(const Json::Value& request, const std::string& name)
{
    std::vector<std::string> values;
    auto lower = [](std::string text)
    {
        for (char& c : text)
        {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return text;
    };
    for (const auto& pair : request["headers"])
    {
        if (lower(pair[0].asString()) == lower(name))
        {
            values.push_back(pair[1].asString());
        }
    }
    return values;
}

// Hexadecimal digits as the bytes of a string. Not named FromHex: that is the
// byte-vector reader of tests/support/TestBytes.h, and two inline functions
// of one name in one namespace break the program where both are linked.
inline std::string TextFromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

}  // namespace kltest
