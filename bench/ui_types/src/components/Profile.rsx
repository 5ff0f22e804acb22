[logic]
use crate::model::{load_users, Role, User};

let users = signal(load_users("users.csv").unwrap_or_default());
let selected = signal(0usize);
let loaded = users.get();
let current = loaded.get(selected.get()).cloned();
let name = current.as_ref().map(|u| u.name.clone()).unwrap_or_default();
let email = current.as_ref().and_then(|u| u.email.as_deref());
let email_label = email.unwrap_or("no e-mail");
let email_owned = current.as_ref().and_then(|u| u.email.clone());
let domain = email.and_then(|e| e.split_once('@')).map(|(_, d)| d.to_string());
let age = current.as_ref().map(|u| u.age);
let is_adult = age.map_or(false, |a| a >= 18);
let admins = loaded.iter().filter(|u| u.roles.contains(&Role::Admin)).collect::<Vec<_>>();
let admin_names = admins.iter().map(|u| u.name.as_str()).collect::<Vec<_>>();
let oldest = loaded.iter().max_by_key(|u| u.age).map(|u| u.name.clone());
let youngest = loaded.iter().min_by_key(|u| u.age);
let greeting = format!("Hello, {name}!");
let letters = name.char_indices().filter(|(_, c)| c.is_uppercase()).map(|(i, _)| i).collect::<Vec<_>>();
let upper = name.to_uppercase();
let words = greeting.split_whitespace().collect::<Vec<_>>();
let word_count = words.len();
let first_word = words.first().copied().unwrap_or("");
let roles_text = current.as_ref().map(|u| u.roles.iter().map(|r| format!("{r:?}")).collect::<Vec<_>>().join(", "));
let emails: Vec<_> = loaded.iter().filter_map(|u| u.email.clone()).collect();
let mut seen = std::collections::HashSet::new();
let unique_domains = emails.iter().filter_map(|e| e.split_once('@')).filter(|(_, d)| seen.insert(d.to_string())).count();
let ages = loaded.iter().map(|u| u.age as u32).collect::<Vec<_>>();
let total_age: u32 = ages.iter().sum();
let mean_age = if ages.is_empty() { None } else { Some(total_age as f32 / ages.len() as f32) };
let chars = name.chars().rev().collect::<String>();
let result = load_users("other.csv").map(|v| v.len());
let count_or_zero = result.clone().unwrap_or(0);
let error_text = result.as_ref().err().cloned();
let editor: Option<&User> = loaded.iter().find(|u| u.roles.contains(&Role::Editor));
let editor_name = editor.map(|u| u.name.as_str()).unwrap_or("none");

[view]
col gap:8
    text "{greeting}"
    text "{upper}"
