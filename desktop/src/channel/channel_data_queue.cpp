// The channel data queue.
#include "channel/channel_data_queue.h"

namespace zephrune::channel {

std::uint32_t ChannelDataQueue::hold(const std::string& webview, Body body) {
  std::lock_guard lock(m_mutex);
  // operator[] creates the webview's entry on its first hold.
  PerWebview& queue = m_webviews[webview];
  // A running number per webview; a number still held is skipped.
  while (queue.bodies.contains(queue.next_id)) ++queue.next_id;
  // next_id wraps from the largest uint32 back to 0, and the loop above keeps a wrapped number
  // from replacing a body that is still held.
  const std::uint32_t id = queue.next_id++;
  queue.bodies.emplace(id, std::move(body));
  return id;
}

std::optional<Body> ChannelDataQueue::take(const std::string& webview, std::uint32_t id) {
  std::lock_guard lock(m_mutex);
  // find is used rather than operator[], so asking about an unknown webview adds no entry.
  const auto queue = m_webviews.find(webview);
  if (queue == m_webviews.end()) return std::nullopt;
  const auto it = queue->second.bodies.find(id);
  if (it == queue->second.bodies.end()) return std::nullopt;
  Body body = std::move(it->second);
  queue->second.bodies.erase(it);
  return body;
}

void ChannelDataQueue::drop_webview(const std::string& webview) {
  std::lock_guard lock(m_mutex);
  // Erasing also resets that webview's numbering, so a later hold starts again at 0.
  m_webviews.erase(webview);
}

}  // namespace zephrune::channel
