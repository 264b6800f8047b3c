#pragma once

#include <QString>

namespace wendroft::bench {

// About 500 KB of Markdown: a sample of every kind of block, repeated. Below the size at which
// documents open in source mode.
inline QString sampleDocument()
{
    static const char* const sample = R"(## Section heading with `code`

A paragraph with **bold**, *italic*, ~~struck~~ and `inline code`, a [link](https://example.org "title")
and an image ![alt](images/picture.png). It goes on over a second line & has a formula.

- First item with *emphasis*
- Second item
  - Nested item with a [reference][ref]
- [ ] A task
- [x] A finished task

1. One
2. Two

> A quote that spans
> two lines.

```cpp
int main() { return 0; }
```

| Name | Value |
| :--- | ----: |
| a    | 1     |
| b    | 2     |

[ref]: https://example.org/ref

---

)";
    ;
    const QString unit = QString::fromUtf8(sample);
    QString text;
    while (text.size() < 500'000)
        text += unit;
    return text;
}

} // namespace wendroft::bench
