[logic]
use std::collections::{BTreeSet, HashMap};
use crate::model::{self, Task};

let tasks = signal(model::sample_tasks());
let filter = signal(String::new());
let all = tasks.get();
let titles = all.iter().map(|t| t.title.clone()).collect::<Vec<_>>();
let open: Vec<_> = all.iter().filter(|t| !t.done).collect();
let open_count = open.len();
let done_count = all.iter().filter(|t| t.done).count();
let progress = done_count as f32 / all.len().max(1) as f32;
let summary = format!("{done_count} of {} done", all.len());
let by_id = all.iter().map(|t| (t.id, t.title.clone())).collect::<HashMap<_, _>>();
let first_title = by_id.get(&1).cloned().unwrap_or_default();
let mut tag_counts = HashMap::new();
for task in &all {
    for tag in &task.tags {
        *tag_counts.entry(tag.clone()).or_insert(0usize) += 1;
    }
}
let top_tag = tag_counts.iter().max_by_key(|(_, n)| **n).map(|(t, _)| t.clone());
let assignees = all.iter().filter_map(|t| t.assignee.as_deref()).collect::<Vec<_>>();
let total_estimate: f32 = all.iter().filter_map(|t| t.estimate).sum();
let longest = all.iter().max_by_key(|t| t.title.len()).cloned();
let needle = filter.get().to_lowercase();
let matching = all.iter().filter(|t| t.title.to_lowercase().contains(&needle)).map(|t| t.id).collect::<Vec<_>>();
let numbered = titles.iter().enumerate().map(|(i, t)| format!("{}. {t}", i + 1)).collect::<Vec<_>>();
let pairs = titles.windows(2).map(|w| format!("{} -> {}", w[0], w[1])).collect::<Vec<_>>();
let rows = all.chunks(3).map(|c| c.len()).collect::<Vec<_>>();
let recent = all.iter().rev().take(3).collect::<Vec<_>>();
let ids: BTreeSet<_> = all.iter().map(|t| t.id).collect();
let first_open = open.first().map(|t| t.title.as_str());
let header = if all.is_empty() { String::from("Nothing to do") } else { summary.clone() };
let overdue = all.iter().filter(|t| t.is_overdue(30)).count();
let owner_of = |task: &Task| task.assignee.clone().unwrap_or_else(|| "nobody".to_string());
let owners = all.iter().map(owner_of).collect::<Vec<String>>();
let any_big = all.iter().any(|t| t.estimate.map_or(false, |e| e > 8.0));
let estimate_text = all.first().and_then(|t| t.estimate).map(|e| format!("{e:.1}h"));
let tag_list = all.iter().flat_map(|t| t.tags.iter()).collect::<BTreeSet<_>>();
let busiest = all.iter().map(|t| t.tags.len()).max().unwrap_or(0);

[view]
col gap:8
    text "{header}"
    text "{open_count} open, {overdue} overdue"
