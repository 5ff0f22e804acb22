#pragma once
// The 2,000-line component that the change-pipeline benchmarks edit: [logic] with signals, [style]
// with constants and classes, and a [view] of repeated blocks that use them, the theme and the
// locale catalogue. `marker` goes into one text literal so that every change has a new text.

#include <algorithm>
#include <string>

namespace kovix::bench {

inline constexpr int kPipelineComponentLines = 2000;

inline std::string pipeline_component_text(int marker) {
  std::string text = "[logic]\n";
  for (int i = 0; i < 200; ++i)
    text += "let value_" + std::to_string(i) + " = signal(" + std::to_string(i) + ");\n";
  text += "let items = signal(vec![Item { id: 1 }]);\n";
  text += "[style]\n";
  for (int i = 0; i < 100; ++i) text += "color_" + std::to_string(i) + ": #12ab3f\n";
  for (int i = 0; i < 50; ++i) text += "@class_" + std::to_string(i) + "\n    pad: 4\n    color: color_1\n";
  text += "[view]\ncol @class_0 gap:4\n    text \"change " + std::to_string(marker) + "\"\n";
  const std::string block =
      "    row @class_1 pad:8\n"
      "        text \"Value: {$value_0}\" color:#abc\n"
      "        text t\"home.title\"\n"
      "    if $value_0 > 10\n"
      "        text \"big\" color:color_3\n"
      "    for item in $items key item.id\n"
      "        box fill:theme.primary stroke:color_9\n";
  int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  while (lines < kPipelineComponentLines) {
    text += block;
    lines += 7;
  }
  return text;
}

}  // namespace kovix::bench
