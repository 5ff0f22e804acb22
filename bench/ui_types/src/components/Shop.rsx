[logic]
use std::collections::{BTreeMap, HashMap};
use crate::model::{Category, Product};

let products = signal(crate::model::sample_products());
let query = signal(String::from("book"));
let items = products.get();
let cheapest = items.iter().min_by_key(|p| p.price_cents);
let cheapest_sku = cheapest.map(|p| p.sku.clone());
let priciest = items.iter().max_by(|a, b| a.price().total_cmp(&b.price()));
let in_stock = items.iter().filter(|p| p.stock > 0).cloned().collect::<Vec<_>>();
let total_stock: u32 = items.iter().map(|p| p.stock).sum();
let total_value = items.iter().map(|p| p.price() * p.stock as f64).sum::<f64>();
let by_category: BTreeMap<_, _> = items.iter().map(|p| (p.category, p.name.clone())).collect();
let mut per_category: HashMap<Category, Vec<&Product>> = HashMap::new();
for p in &items {
    per_category.entry(p.category).or_default().push(p);
}
let book_count = per_category.get(&Category::Books).map(|v| v.len()).unwrap_or(0);
let names = items.iter().map(|p| p.name.as_str()).collect::<Vec<_>>();
let joined = names.join(", ");
let label = format!("{} products, {} in stock", items.len(), in_stock.len());
let q = query.get();
let hits = items.iter().filter(|p| p.name.contains(q.as_str())).count();
let prices = items.iter().map(|p| p.price_cents).collect::<Vec<_>>();
let first_price = prices.first().copied();
let average = if prices.is_empty() { 0.0 } else { prices.iter().sum::<u64>() as f64 / prices.len() as f64 };
let sku_index = items.iter().enumerate().map(|(i, p)| (p.sku.clone(), i)).collect::<HashMap<_, _>>();
let position = sku_index.get("A-1").copied();
let parsed = "12,7,x".split(',').map(|s| s.parse::<u32>()).collect::<Result<Vec<_>, _>>();
let quantities = parsed.clone().unwrap_or_default();
let maybe_all = names.iter().map(|n| n.chars().next()).collect::<Option<Vec<_>>>();
let code = items.first().map(|p| p.sku.split_once('-')).flatten();
let discount = query.get().trim().parse::<u8>().ok().unwrap_or(0);
let zipped = names.iter().zip(prices.iter()).map(|(n, c)| format!("{n}: {c}")).collect::<Vec<_>>();
let initials = names.iter().filter_map(|n| n.chars().next()).collect::<String>();
let sorted = { let mut v = prices.clone(); v.sort(); v };
let median = sorted.get(sorted.len() / 2).copied().unwrap_or_default();
let sale = memo(move || discount > 10);

[view]
col gap:8
    text "{label}"
    text "{joined}"
