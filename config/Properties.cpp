// The property list of the launch configuration.
#include <new>

#include "config/DataControl.h"

bool DataControl::AppendProperty(const std::string& name, const std::string& value)
{
    PropertyNode* tail = &m_properties;
    if (!m_properties.name.empty()) {
        while (tail->next != nullptr)
            tail = tail->next;
        tail->next = new (std::nothrow) PropertyNode;
        if (tail->next == nullptr)
            return false;
        tail = tail->next;
    }
    tail->name = name;
    tail->value = value;
    return true;
}

void DataControl::ClearProperties()
{
    PropertyNode* node = m_properties.next;
    while (node != nullptr) {
        PropertyNode* next = node->next;
        delete node;
        node = next;
    }
    m_properties = PropertyNode{};
}
