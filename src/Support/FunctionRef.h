#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace wendroft {

template <typename Signature> class FunctionRef;

// A callable handed to a function that calls it before it returns, as a pointer to it and not a
// copy: unlike std::function it allocates nothing, which walks over thousands of runs notice. It
// must not outlive the callable it refers to, so it is for parameters only.
template <typename Result, typename... Args> class FunctionRef<Result(Args...)>
{
    // Any callable but another reference, which is copied instead.
    template <typename Callable>
    static constexpr bool kIsSelf = std::is_same_v<std::decay_t<Callable>, FunctionRef>;
    template <typename Callable>
    static constexpr bool kRefersTo
        = !kIsSelf<Callable> && std::is_invocable_r_v<Result, Callable&, Args...>;

public:
    template <typename Callable, typename = std::enable_if_t<kRefersTo<Callable>>>
    FunctionRef(Callable&& callable) noexcept
        : m_callable(const_cast<void*>(static_cast<const void*>(std::addressof(callable))))
        , m_call([](void* target, Args... args) -> Result {
            return std::invoke(*static_cast<std::remove_reference_t<Callable>*>(target),
                std::forward<Args>(args)...);
        })
    { }

    Result operator()(Args... args) const
    {
        return m_call(m_callable, std::forward<Args>(args)...);
    }

private:
    void* m_callable;
    Result (*m_call)(void*, Args...);
};

} // namespace wendroft
