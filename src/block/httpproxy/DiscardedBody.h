#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

#include <cstdint>

namespace calmora {

// A message body that is read and thrown away: a CONNECT request has no use for its body, but the parser
// must still walk past one to find where the request ends.
struct DiscardedBody {
    struct value_type {};

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(boost::beast::http::header<isRequest, Fields>&, value_type&)
        {
        }

        void init(const boost::optional<std::uint64_t>&, boost::beast::error_code& error) { error = {}; }

        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& error)
        {
            error = {};
            return boost::asio::buffer_size(buffers);
        }

        void finish(boost::beast::error_code& error) { error = {}; }
    };
};

} // namespace calmora
