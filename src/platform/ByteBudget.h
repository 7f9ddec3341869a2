#pragma once

#include <cstddef>
#include <mutex>
#include <optional>

namespace calmora::platform {

// A number of bytes that several users share, each holding a part of it for a while (the frames the
// connections of one listener buffer at the same time, the replies a local server holds).
class ByteBudget {
public:
    // Holds its bytes until destroyed.
    class Reservation {
    public:
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        ~Reservation();

        std::size_t bytes() const { return m_bytes; }
        // `bytes` more, unless that would pass the budget's limit.
        bool grow(std::size_t bytes);
        // Gives back what this holds beyond `bytes`.
        void shrinkTo(std::size_t bytes);

    private:
        friend class ByteBudget;
        Reservation(ByteBudget& budget, std::size_t bytes) : m_budget(&budget), m_bytes(bytes) {}
        void release();

        ByteBudget* m_budget;
        std::size_t m_bytes;
    };

    explicit ByteBudget(std::size_t limit) : m_limit(limit) {}
    ByteBudget(const ByteBudget&) = delete;
    ByteBudget& operator=(const ByteBudget&) = delete;

    // `bytes` more, unless that would pass the limit.
    std::optional<Reservation> reserve(std::size_t bytes);
    // A reservation of nothing yet, to grow.
    Reservation emptyReservation() { return Reservation(*this, 0); }
    std::size_t inUse() const;
    std::size_t limit() const { return m_limit; }

private:
    // Counts `bytes` more as in use, unless that would pass the limit.
    bool take(std::size_t bytes);

    const std::size_t m_limit;
    mutable std::mutex m_mutex;
    std::size_t m_inUse = 0;
};

} // namespace calmora::platform
