#pragma once

namespace wendroft {

class TextStorage;
struct TextStorageEdit;

// A layout manager as its storage sees it. The storage tells each of its managers about every
// processed batch, in the order they were added, after the will-process observers and before the
// did-process ones. A manager must be removed from its storage before it is destroyed.
class AbstractLayoutManager
{
public:
    virtual ~AbstractLayoutManager() = default;
    virtual void processEditing(TextStorage& storage, const TextStorageEdit& edit) = 0;
};

} // namespace wendroft
