//! What the screens' code names of their project: the theme, a few data types and functions.
//! Each screen's generated module is declared below this (`use super::*` reaches these).
#![allow(dead_code, unused, non_snake_case)]

use kovix::Color;

pub mod __rsx_i18n {
    pub static CATALOG: kovix::i18n::Catalog = kovix::i18n::Catalog::EMPTY;
}

/// The colours a component names as `theme.<field>`.
pub struct Theme {
    pub primary: Color,
    pub surface: Color,
    pub text: Color,
    pub muted: Color,
    pub danger: Color,
}

#[derive(Clone, Debug, PartialEq)]
pub struct User {
    pub name: String,
    pub age: u32,
}

#[derive(Clone, Debug, PartialEq)]
pub struct Address {
    pub street: String,
    pub city: String,
    pub zip: String,
}

#[derive(Clone, Copy, Debug, PartialEq)]
pub enum Plan {
    Free,
    Pro,
}

#[derive(Clone, Debug, Default, PartialEq)]
pub struct Cart {
    pub prices: Vec<u32>,
}

impl Cart {
    pub fn total(&self) -> u32 {
        self.prices.iter().sum()
    }
    pub fn add_item(&mut self, price: u32) {
        self.prices.push(price);
    }
}

pub fn add(a: i32, b: i32) -> i32 {
    a + b
}

pub fn save() {}

pub fn greeting(name: &str) -> String {
    format!("Hello, {name}")
}
