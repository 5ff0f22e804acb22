//! The application's data, in a module of its own as an application keeps it.

#[derive(Clone, Debug, PartialEq)]
pub struct Task {
    pub id: u32,
    pub title: String,
    pub done: bool,
    pub tags: Vec<String>,
    pub assignee: Option<String>,
    pub estimate: Option<f32>,
}

impl Task {
    pub fn is_overdue(&self, today: u32) -> bool {
        self.id < today
    }
}

#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash, PartialOrd, Ord)]
pub enum Category {
    Books,
    Games,
    Tools,
}

#[derive(Clone, Debug)]
pub struct Product {
    pub sku: String,
    pub name: String,
    pub price_cents: u64,
    pub stock: u32,
    pub category: Category,
}

impl Product {
    pub fn price(&self) -> f64 {
        self.price_cents as f64 / 100.0
    }
}

#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub enum Role {
    Admin,
    Editor,
    Viewer,
}

#[derive(Clone, Debug)]
pub struct User {
    pub name: String,
    pub email: Option<String>,
    pub age: u8,
    pub roles: Vec<Role>,
}

pub fn sample_tasks() -> Vec<Task> {
    Vec::new()
}

pub fn sample_products() -> Vec<Product> {
    Vec::new()
}

pub fn load_users(source: &str) -> Result<Vec<User>, String> {
    Err(source.to_string())
}
